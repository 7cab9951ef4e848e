#include "account/appversion.h"

#include <QStringList>

AppVersion AppVersion::parse(const QString& text)
{
    AppVersion version;
    if (text.isEmpty())
        return version;
    const QStringList parts = text.split(QLatin1Char('.'));
    QVector<int> fields;
    fields.reserve(parts.size());
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 9)
            return version;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return version;
        }
        fields.append(part.toInt()); // at most 999999999: fits
    }
    version.m_fields = fields;
    version.m_valid = true;
    return version;
}

int AppVersion::compare(const AppVersion& a, const AppVersion& b)
{
    const int n = qMax(a.m_fields.size(), b.m_fields.size());
    for (int i = 0; i < n; ++i) {
        const int x = a.m_fields.value(i, 0);
        const int y = b.m_fields.value(i, 0);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString AppVersion::twoDigitForm(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return text;
    QStringList out;
    for (const QString& part : parts)
        out.append(QStringLiteral("%1").arg(part.toInt(), 2, 10, QLatin1Char('0')));
    return out.join(QLatin1Char('.'));
}

QString AppVersion::fromVersionLabel(const QString& label)
{
    QString text = label.mid(label.lastIndexOf(QLatin1Char(':')) + 1);
    text.remove(QLatin1Char(')'));
    return text;
}

bool AppVersion::isNewer(const QString& server, const QString& local)
{
    const AppVersion s = parse(server);
    return s.isValid() && compare(s, parse(local)) > 0;
}
