#include "shell/screentools.h"

#include <QDebug>

#include "sysinfo.h"

ScreenTools* ScreenTools::instance()
{
    // Lives until the process ends; QML receives it with C++ ownership.
    static ScreenTools* s_instance = new ScreenTools;
    return s_instance;
}

ScreenTools::ScreenTools() : m_isPellor(QLatin1String(OCL_DEFAULT_BRAND) == QLatin1String("PELLOR")) {}

void ScreenTools::setBrandForTest(bool pellor)
{
    m_isPellor = pellor;
    emit isPellorChanged();
    emit isCorvaneChanged();
}

double ScreenTools::getCurrentDevicePixelRatio()
{
    bool ok = false;
    const int dpi = sysinfo::foregroundWindowDpi(&ok);
    if (!ok || dpi <= 0) {
        qWarning() << "==============get screen dpi error";
        return 1.0;
    }
    // Single precision, so 120 dpi gives exactly 1.25.
    const float ratio = static_cast<float>(dpi) / 96.0f;
    return static_cast<double>(ratio);
}
