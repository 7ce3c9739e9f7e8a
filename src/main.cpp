#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
    std::printf("Tarnwick %s: the blocking core is built; the screens are not yet available.\n",
                TARNWICK_VERSION);
    return 0;
}
