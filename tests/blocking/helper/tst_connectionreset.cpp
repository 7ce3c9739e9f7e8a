// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// A block ends the open connections to the sites it blocks. The whole test runs in a private
// network and mount namespace: the sites' addresses are on its own loopback device, a small
// name server answers for them (after the hosts file, as DNS does on most machines, so a
// lookup made after the block's lines are written answers 0.0.0.0), and the real helper edits
// the namespace's own /etc/hosts. Sockets of other users are opened with their file-system
// user id, which is whose the kernel says a socket is.

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace {

const QString helperPath = QStringLiteral(TARNWICK_HOSTS_HELPER);
constexpr int nobody = 65534;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Runs `program` to its end; its standard error, or why it could not run.
QString run(const QString &program, const QStringList &arguments, int *status = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return program + QStringLiteral(" did not run");
    if (status)
        *status = process.exitCode();
    return QString::fromLocal8Bit(process.readAllStandardError());
}

// A DNS server on 127.0.0.1:53 for A and AAAA questions: the names of `records` have their
// addresses, "silent.example" is never answered, every other name does not exist.
class NameServer
{
public:
    ~NameServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }

    bool start()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return false;
        thread_ = std::thread([this] { serve(); });
        return true;
    }

private:
    void serve()
    {
        const std::map<QByteArray, std::vector<QByteArray>> records = {
            {"blocked.example", {"192.0.2.5", "2001:db8::5"}},
            {"other.example", {"192.0.2.6"}},
            {"local.example", {"127.0.0.7", "::1"}},
        };
        unsigned char query[512];
        while (!stop_) {
            pollfd ready = {fd_, POLLIN, 0};
            if (poll(&ready, 1, 100) != 1)
                continue;
            sockaddr_in from = {};
            socklen_t fromSize = sizeof from;
            const ssize_t got = recvfrom(fd_, query, sizeof query, 0,
                                         reinterpret_cast<sockaddr *>(&from), &fromSize);
            if (got < 12)
                continue;
            // One question: its name, then its type and class.
            QByteArray name;
            std::size_t pos = 12;
            while (pos < std::size_t(got) && query[pos] != 0) {
                const std::size_t label = query[pos];
                if (pos + 1 + label >= std::size_t(got))
                    break;
                if (!name.isEmpty())
                    name += '.';
                name += QByteArray(reinterpret_cast<const char *>(query + pos + 1), label);
                pos += 1 + label;
            }
            if (pos + 5 > std::size_t(got))
                continue;
            name = name.toLower();
            const int type = query[pos + 1] << 8 | query[pos + 2];
            const std::size_t questionEnd = pos + 5;
            if (name == "silent.example")
                continue;
            QByteArray answers;
            int count = 0;
            const auto found = records.find(name);
            if (found != records.end()) {
                for (const QByteArray &text : found->second) {
                    unsigned char bytes[16];
                    const bool v6 = text.contains(':');
                    if ((type == 1 && v6) || (type == 28 && !v6) || (type != 1 && type != 28))
                        continue;
                    inet_pton(v6 ? AF_INET6 : AF_INET, text.constData(), bytes);
                    const char length = v6 ? 16 : 4;
                    answers += QByteArray("\xc0\x0c\x00", 3) + char(type) +
                               QByteArray("\x00\x01\x00\x00\x00\x3c\x00", 7) + length +
                               QByteArray(reinterpret_cast<const char *>(bytes), length);
                    ++count;
                }
            }
            QByteArray reply(reinterpret_cast<const char *>(query), int(questionEnd));
            reply[2] = char(0x81);
            reply[3] = char(found == records.end() ? 0x83 : 0x80);
            reply[6] = 0;
            reply[7] = char(count);
            reply[8] = reply[9] = reply[10] = reply[11] = 0;
            reply += answers;
            sendto(fd_, reply.constData(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                   fromSize);
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
};

// A connection to port 80 of `address`, a socket of `owner`. It comes from a loopback
// address, so that the listener's end of it is no connection to a site.
int connectAs(uid_t owner, const QByteArray &address)
{
    const bool v6 = address.contains(':');
    setfsuid(owner);
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    setfsuid(0);
    sockaddr_storage from = {};
    sockaddr_storage to = {};
    socklen_t size;
    if (v6) {
        auto *local = reinterpret_cast<sockaddr_in6 *>(&from);
        auto *remote = reinterpret_cast<sockaddr_in6 *>(&to);
        local->sin6_family = remote->sin6_family = AF_INET6;
        remote->sin6_port = htons(80);
        inet_pton(AF_INET6, address.startsWith("::ffff:") ? "::ffff:127.0.0.1" : "::1",
                  &local->sin6_addr);
        inet_pton(AF_INET6, address.constData(), &remote->sin6_addr);
        size = sizeof *remote;
    } else {
        auto *local = reinterpret_cast<sockaddr_in *>(&from);
        auto *remote = reinterpret_cast<sockaddr_in *>(&to);
        local->sin_family = remote->sin_family = AF_INET;
        remote->sin_port = htons(80);
        local->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        inet_pton(AF_INET, address.constData(), &remote->sin_addr);
        size = sizeof *remote;
    }
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&from), size) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr *>(&to), size) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// An open connection has nothing to read yet; an ended one reads its end or its reset.
bool isOpen(int fd)
{
    char byte;
    return recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) < 0 && errno == EAGAIN;
}

} // namespace

class TestConnectionReset : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void blockEndsConnections_data();
    void blockEndsConnections();

private:
    QString skipReason_;
    int listener_ = -1;
    NameServer nameServer_;
    std::unique_ptr<QTemporaryDir> etc_;
};

void TestConnectionReset::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("a private network and mount namespace needs root");
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        QSKIP(qPrintable(QStringLiteral("no private network and mount namespace here: %1")
                             .arg(QString::fromLocal8Bit(strerror(errno)))));
    QVERIFY(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                      QStringLiteral("up")},
          QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.5/32"),
                      QStringLiteral("dev"), QStringLiteral("lo")},
          QStringList{QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("192.0.2.6/32"),
                      QStringLiteral("dev"), QStringLiteral("lo")},
          QStringList{QStringLiteral("addr"), QStringLiteral("add"),
                      QStringLiteral("2001:db8::5/128"), QStringLiteral("dev"),
                      QStringLiteral("lo")}}) {
        int status = -1;
        const QString error = run(QStringLiteral("ip"), arguments, &status);
        if (status != 0)
            QSKIP(qPrintable(QStringLiteral("cannot set up the namespace's addresses with ip: ") +
                             error));
    }
    // One dual-stack listener for every address; the kernel completes each connection.
    listener_ = socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int no = 0;
    setsockopt(listener_, IPPROTO_IPV6, IPV6_V6ONLY, &no, sizeof no);
    sockaddr_in6 any = {};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(80);
    QVERIFY(bind(listener_, reinterpret_cast<sockaddr *>(&any), sizeof any) == 0);
    QVERIFY(listen(listener_, 128) == 0);
    QVERIFY(nameServer_.start());

    // What the helper needs of the kernel, asked the way the system's own tool asks.
    const int probe = connectAs(0, "192.0.2.6");
    QVERIFY(probe >= 0);
    const QString ssError = run(QStringLiteral("ss"), {QStringLiteral("-K"), QStringLiteral("dst"),
                                                       QStringLiteral("192.0.2.6")});
    const bool ended = !isOpen(probe);
    close(probe);
    if (!ended)
        QSKIP(qPrintable(QStringLiteral("this kernel cannot end sockets (sock_diag's "
                                        "SOCK_DESTROY, CONFIG_INET_DIAG_DESTROY): ") +
                         ssError));
}

// A fresh /etc (the hosts file, DNS after it), /run and /var/lib for each case.
void TestConnectionReset::init()
{
    etc_ = std::make_unique<QTemporaryDir>();
    QVERIFY(etc_->isValid());
    QVERIFY(writeFile(etc_->filePath(QStringLiteral("hosts")), "127.0.0.1 localhost\n"));
    QVERIFY(writeFile(etc_->filePath(QStringLiteral("nsswitch.conf")), "hosts: files dns\n"));
    // A name left unanswered would hold a lookup far longer than a block may take.
    QVERIFY(writeFile(etc_->filePath(QStringLiteral("resolv.conf")),
                      "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"));
    QVERIFY(chmod(QFile::encodeName(etc_->path()).constData(), 0755) == 0);
    QVERIFY(mount(QFile::encodeName(etc_->path()).constData(), "/etc", nullptr, MS_BIND, nullptr) ==
            0);
    QVERIFY(mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(mount("tmpfs", "/var/lib", "tmpfs", 0, "mode=0755") == 0);
}

void TestConnectionReset::cleanup()
{
    // The listener's ends of this case's connections.
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
        close(fd);
    for (const char *path : {"/var/lib", "/run", "/etc"})
        umount2(path, MNT_DETACH);
    etc_.reset();
}

void TestConnectionReset::blockEndsConnections_data()
{
    // How the helper runs: "pkexec UID" as through pkexec for that caller; "nobody" straight
    // as user 65534 on a hosts file of its own; "root without CAP_NET_ADMIN" on /etc/hosts.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QByteArray>("names");
    // "UID ADDRESS" of a socket of that user connected to ADDRESS, and whether it must end.
    QTest::addColumn<QStringList>("ending");
    QTest::addColumn<QStringList>("staying");
    QTest::addColumn<QString>("warning");

    QTest::newRow("the caller's connections to the site end, in both families")
        << QStringLiteral("pkexec 1000") << QByteArray("blocked.example\n")
        << QStringList{QStringLiteral("1000 192.0.2.5"), QStringLiteral("1000 2001:db8::5"),
                       QStringLiteral("1000 ::ffff:192.0.2.5")}
        << QStringList{QStringLiteral("1000 192.0.2.6"), QStringLiteral("0 192.0.2.5"),
                       QStringLiteral("65534 2001:db8::5")}
        << QString();
    // Blocking needs no password: the name is the caller's choice, and so is its address.
    QTest::newRow("a hostile caller ends only its own")
        << QStringLiteral("pkexec 65534") << QByteArray("blocked.example\n")
        << QStringList{QStringLiteral("65534 192.0.2.5")}
        << QStringList{QStringLiteral("1000 192.0.2.5"), QStringLiteral("0 2001:db8::5")}
        << QString();
    QTest::newRow("the administrator's block ends everyone's")
        << QStringLiteral("pkexec-admin 1000") << QByteArray("blocked.example\n")
        << QStringList{QStringLiteral("1000 192.0.2.5"), QStringLiteral("0 2001:db8::5"),
                       QStringLiteral("65534 192.0.2.5")}
        << QStringList{QStringLiteral("1000 192.0.2.6")} << QString();
    QTest::newRow("a name that does not resolve ends nothing")
        << QStringLiteral("pkexec 1000") << QByteArray("nowhere.example\n") << QStringList()
        << QStringList{QStringLiteral("1000 192.0.2.5"), QStringLiteral("1000 192.0.2.6")}
        << QString();
    // Whatever a name resolves to, the machine's own services are no site.
    QTest::newRow("a name of the machine itself ends nothing")
        << QStringLiteral("pkexec-admin 1000") << QByteArray("local.example\n") << QStringList()
        << QStringList{QStringLiteral("1000 127.0.0.7"), QStringLiteral("1000 ::1")} << QString();
    // 30 s of DNS timeout against the helper's own bound, and a list the app sends: each
    // site before its www. form would put this site past the names resolved.
    QByteArray many = "silent.example\n";
    for (int i = 0; i < 70; ++i)
        many += "www.site" + QByteArray::number(i) + ".example\n";
    QTest::newRow("an unanswered name and many www. forms are not waited for")
        << QStringLiteral("pkexec 1000") << many + "blocked.example\n"
        << QStringList{QStringLiteral("1000 192.0.2.5")}
        << QStringList{QStringLiteral("1000 192.0.2.6")} << QString();
    QTest::newRow("an unprivileged user's own run ends nothing")
        << QStringLiteral("nobody") << QByteArray("blocked.example\n") << QStringList()
        << QStringList{QStringLiteral("1000 192.0.2.5"), QStringLiteral("65534 192.0.2.5")}
        << QString();
    QTest::newRow("a kernel that refuses is a warning, the block is made")
        << QStringLiteral("root without CAP_NET_ADMIN") << QByteArray("blocked.example\n")
        << QStringList() << QStringList{QStringLiteral("0 192.0.2.5")}
        << QStringLiteral("1 open connection to the newly blocked sites stays open: the kernel "
                          "refused (Operation not permitted)");
}

void TestConnectionReset::blockEndsConnections()
{
    QFETCH(QString, how);
    QFETCH(QByteArray, names);
    QFETCH(QStringList, ending);
    QFETCH(QStringList, staying);
    QFETCH(QString, warning);

    std::vector<int> ended;
    std::vector<int> kept;
    for (const auto &[list, fds] : {std::pair{&ending, &ended}, std::pair{&staying, &kept}}) {
        for (const QString &connection : *list) {
            const QStringList parts = connection.split(QLatin1Char(' '));
            const int fd = connectAs(parts[0].toUInt(), parts[1].toLatin1());
            QVERIFY2(fd >= 0, qPrintable(connection));
            fds->push_back(fd);
        }
    }
    const auto closeAll = qScopeGuard([&] {
        for (const int fd : ended)
            close(fd);
        for (const int fd : kept)
            close(fd);
    });

    QString hostsPath = QStringLiteral("/etc/hosts");
    QString program = helperPath;
    QStringList arguments;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PKEXEC_UID"));
    QTemporaryDir own;
    if (how.startsWith(QLatin1String("pkexec"))) {
        environment.insert(QStringLiteral("PKEXEC_UID"), how.section(QLatin1Char(' '), 1));
        arguments = {how.startsWith(QLatin1String("pkexec-admin")) ? QStringLiteral("admin-block")
                                                                   : QStringLiteral("block")};
    } else if (how == QLatin1String("nobody")) {
        QVERIFY(own.isValid());
        hostsPath = own.filePath(QStringLiteral("hosts"));
        QVERIFY(writeFile(hostsPath, "127.0.0.1 localhost\n"));
        QVERIFY(chown(QFile::encodeName(own.path()).constData(), nobody, nobody) == 0);
        QVERIFY(chown(QFile::encodeName(hostsPath).constData(), nobody, nobody) == 0);
        program = QStringLiteral("setpriv");
        arguments = {QStringLiteral("--reuid=65534"),
                     QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"),
                     helperPath,
                     QStringLiteral("block"),
                     QStringLiteral("--hosts-file"),
                     hostsPath};
    } else {
        program = QStringLiteral("setpriv");
        arguments = {QStringLiteral("--bounding-set=-net_admin"), helperPath,
                     QStringLiteral("block")};
    }
    QProcess helper;
    helper.setProcessEnvironment(environment);
    helper.start(program, arguments);
    helper.write(names);
    helper.closeWriteChannel();
    // Well below the name server's 30 s: the helper does not wait for an unanswered name.
    QVERIFY(helper.waitForFinished(20000));
    QCOMPARE(helper.exitCode(), 0);
    const QString complaint = QString::fromLocal8Bit(helper.readAllStandardError());
    QCOMPARE(complaint, warning.isEmpty() ? QString()
                                          : QStringLiteral("tarnwick-hosts-helper: warning: ") +
                                                warning + QLatin1Char('\n'));
    QVERIFY(readFile(hostsPath).contains("\n0.0.0.0 " + names.split('\n').first() + '\n'));

    for (std::size_t i = 0; i < ended.size(); ++i)
        QVERIFY2(!isOpen(ended[i]), qPrintable(ending[int(i)] + QStringLiteral(" stayed open")));
    for (std::size_t i = 0; i < kept.size(); ++i)
        QVERIFY2(isOpen(kept[i]), qPrintable(staying[int(i)] + QStringLiteral(" was ended")));
}

QTEST_GUILESS_MAIN(TestConnectionReset)
#include "tst_connectionreset.moc"
