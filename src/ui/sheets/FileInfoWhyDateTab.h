#pragma once
// The WHY THIS DATE tab: the chosen date and source with the strength badge,
// the paragraph that explains the source, and every date candidate ranked by
// score with its bar, the chosen one starred. Built from the text
// parseDecision() reads.

#include <QWidget>

struct ParsedDecision;

class FileInfoWhyDateTab : public QWidget
{
    Q_OBJECT
public:
    // `sourcePath` names the file, so that the paragraph can say what kind of
    // file it is; it may be empty.
    explicit FileInfoWhyDateTab(const QString &decisionText, const QString &sourcePath = QString(),
                                QWidget *parent = nullptr);

private:
    QWidget *chosenBlock(const ParsedDecision &decision);
    QWidget *candidateList(const ParsedDecision &decision);
};
