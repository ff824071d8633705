#pragma once
// A bind mount of one folder onto another for tests of mount handling. It is
// undone however the test ends, so a failed check leaves no mount behind and
// the temporary folders are removed unmounted. Mounting needs the right to
// mount (root): isMounted() is false where it is missing.

#include <QProcess>
#include <QString>
#include <QStringList>

class BindMount
{
public:
    BindMount(const QString &source, const QString &target)
        : m_target(target)
        , m_mounted(run(QStringLiteral("mount"), {QStringLiteral("--bind"), source, target}))
    {
    }
    ~BindMount()
    {
        if (m_mounted)
            run(QStringLiteral("umount"), {m_target});
    }
    BindMount(const BindMount &) = delete;
    BindMount &operator=(const BindMount &) = delete;

    bool isMounted() const { return m_mounted; }
    // Undoes the mount now; true when it is gone.
    bool unmount()
    {
        m_mounted = m_mounted && !run(QStringLiteral("umount"), {m_target});
        return !m_mounted;
    }

private:
    static bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    QString m_target;
    bool m_mounted;
};
