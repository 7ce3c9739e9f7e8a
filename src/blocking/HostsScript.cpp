#include "HostsScript.h"

#include <QFileInfo>

namespace {

// Shared by both directions. Runs under an exclusive lock on a file beside the hosts
// file, held until the shell exits, so that overlapping runs never interleave their
// edits. Tools that can read standard input get /dev/null: the script itself arrives
// there. The byte-wise C locale keeps grep from treating non-UTF-8 lines as binary.
QString prelude(const QString &hostsPath)
{
    const QFileInfo info(hostsPath);
    const QString dir = info.absolutePath();
    const QString name = info.fileName();
    const auto beside = [&](const char *suffix) {
        return HostsScript::shellQuote(dir + QLatin1String("/.") + name +
                                            QLatin1String(suffix));
    };

    return QLatin1String("LC_ALL=C; export LC_ALL\n"
                         "tw_hosts=") +
           HostsScript::shellQuote(info.absoluteFilePath()) + QLatin1String("\ntw_lock=") +
           beside(".tarnwick.lock") + QLatin1String("\ntw_tmp=") + beside(".tarnwick.tmp") +
           QLatin1String("\ntw_pat=") + beside(".tarnwick.pat") +
           QLatin1String(
               "\n"
               // flock comes with util-linux; where it is missing the run goes unlocked.
               "if command -v flock >/dev/null 2>&1; then\n"
               "  exec 9>>\"$tw_lock\"\n"
               "  flock -x 9 </dev/null || { printf 'cannot lock %s\\n' \"$tw_lock\" >&2; "
               "exit 1; }\n"
               "fi\n"
               "rc=0\n");
}

QString joinSteps(const char *function, const QStringList &sites)
{
    QStringList steps;
    steps.reserve(sites.size());
    for (const QString &site : sites) {
        if (HostsScript::isUsableSite(site))
            steps.append(QLatin1String(function) + QLatin1Char(' ') +
                         HostsScript::shellQuote(site) + QLatin1String(" || rc=1"));
    }
    return steps.join(QLatin1String("; "));
}

} // namespace

QString HostsScript::shellQuote(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool HostsScript::isUsableSite(const QString &site)
{
    return !site.isEmpty() && !site.contains(QLatin1Char('\n')) &&
           !site.contains(QLatin1Char('\r'));
}

QString HostsScript::block(const QString &hostsPath, const QStringList &sites)
{
    // A file that does not end with a line break would glue the first new line to its
    // last one, so one is added first. That check runs once per run (again after a
    // failed append, which may have left a partial line); every later append ends with
    // a line break itself.
    static const QLatin1String functions(
        "tw_tail_ok=0\n"
        "tw_fix_tail() {\n"
        "  if [ -s \"$tw_hosts\" ]; then\n"
        "    tw_last=$(tail -c 1 -- \"$tw_hosts\" </dev/null && printf x) || return 1\n"
        "    if [ \"$tw_last\" != \"$(printf '\\nx')\" ]; then\n"
        "      printf '\\n' >>\"$tw_hosts\" || return 1\n"
        "    fi\n"
        "  fi\n"
        "  tw_tail_ok=1\n"
        "}\n"
        "tw_block() {\n"
        "  [ \"$tw_tail_ok\" = 1 ] || tw_fix_tail || return 1\n"
        "  printf '0.0.0.0 %s\\n' \"$1\" >>\"$tw_hosts\" || { tw_tail_ok=0; return 1; }\n"
        "}\n");

    return prelude(hostsPath) + functions + joinSteps("tw_block", sites) +
           QLatin1String("\nexit $rc\n");
}

QString HostsScript::unblock(const QString &hostsPath, const QStringList &sites)
{
    // Each step only records the two line forms of its site as literal whole-line
    // patterns; one grep pass then drops all of them, which gives the same file as
    // removing site by site. The new content goes to a copy that keeps the file's mode
    // and owner and replaces the hosts file by a rename, so a failed rewrite (grep
    // status 2, full disk) leaves the hosts file as it was. grep status 1 only means
    // that no line is left.
    static const QLatin1String functions(
        // Fresh names from mktemp: root never follows a link planted beside the file.
        "tw_pat=$(mktemp \"$tw_pat.XXXXXX\" </dev/null) || exit 1\n"
        "exec 8>\"$tw_pat\" || exit 1\n"
        "tw_unblock() {\n"
        "  printf '0.0.0.0 %s\\n0.0.0.0 www.%s\\n' \"$1\" \"$1\" >&8\n"
        "}\n"
        "tw_rewrite() {\n"
        "  [ -s \"$tw_pat\" ] || return 0\n"
        "  grep -a -q -x -F -f \"$tw_pat\" -- \"$tw_hosts\" </dev/null\n"
        "  case $? in 0) ;; 1) return 0 ;; *) return 1 ;; esac\n"
        "  tw_tmp=$(mktemp \"$tw_tmp.XXXXXX\" </dev/null) || return 1\n"
        "  if cp -p -- \"$tw_hosts\" \"$tw_tmp\" </dev/null; then\n"
        "    grep -a -v -x -F -f \"$tw_pat\" -- \"$tw_hosts\" >\"$tw_tmp\" </dev/null\n"
        "    if [ $? -le 1 ] && mv -f -- \"$tw_tmp\" \"$tw_hosts\" </dev/null; then\n"
        "      return 0\n"
        "    fi\n"
        "  fi\n"
        "  rm -f -- \"$tw_tmp\"\n"
        "  return 1\n"
        "}\n");

    return prelude(hostsPath) + functions + joinSteps("tw_unblock", sites) +
           QLatin1String("\nexec 8>&-\n"
                         "tw_rewrite || rc=1\n"
                         "rm -f -- \"$tw_pat\"\n"
                         "exit $rc\n");
}
