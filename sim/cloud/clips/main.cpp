// cloudclips <dir> [--bench]
// Makes the clips the cloud simulator serves for cloud events (see
// sim/cloud/README.md) in dir; --bench makes the benchmark clip instead.
#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

#include "clipmaker.h"

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const bool bench = args.removeAll(QStringLiteral("--bench")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: cloudclips <dir> [--bench]\n");
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    const QString dir = QDir(args.first()).absolutePath();
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "cloudclips: cannot make %s\n", qPrintable(dir));
        return 1;
    }
    ClipMaker maker(dir);
    QString error;
    if (!(bench ? maker.makeBench(&error) : maker.makeAll(&error))) {
        std::fprintf(stderr, "cloudclips: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(dir));
    return 0;
}
