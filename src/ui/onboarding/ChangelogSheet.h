#pragma once
// The changelog: every release, newest first, with its version, month, a
// CURRENT badge on the running release and its changes under category
// titles. A rule separates each release block from the next; none follows
// the block of version "1.0". dismissed() comes from "✕", CLOSE and Esc; the
// window closes the sheet. Main thread only.

#include "ChangelogReleases.h"
#include "Sheet.h"

class ChangelogSheet : public Sheet
{
    Q_OBJECT
public:
    explicit ChangelogSheet(QWidget *parent = nullptr);
    // Builds the sheet over any release table (the real one by default).
    ChangelogSheet(const QList<ChangelogRelease> &releases, QWidget *parent);

    const QList<ChangelogRelease> &releases() const { return m_releases; }

    // Object names of a block ("release:<version>") and of a rule after one.
    static constexpr const char *ruleName = "releaseRule";

signals:
    void dismissed();

public slots:
    void reject() override;

private:
    QWidget *buildHeader();
    QWidget *buildList();
    QWidget *buildFooter();
    static QWidget *releaseBlock(const ChangelogRelease &release);

    QList<ChangelogRelease> m_releases;
};
