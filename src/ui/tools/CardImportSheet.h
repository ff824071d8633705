#pragma once
// Offers a freshly mounted camera card as a source. It names the card, shows
// the folder that would be added (the card's DCIM folder at first, or the
// card's root) and hands that folder over with ADD AS SOURCE; "✕" and IGNORE
// close without adding anything. The sheet keeps no data and writes nothing:
// the window adds the folder and closes the sheet. A second card mounted while
// it is open replaces the one shown (setCard); the window closes the sheet
// when the card shown is ejected.

#include "Sheet.h"

#include <QLabel>

class CardPathLabel;
class ElidedLabel;
class QHBoxLayout;
class QVBoxLayout;

class CardImportSheet : public Sheet
{
    Q_OBJECT
public:
    static constexpr QSize minimumSheetSize{440, 260};

    CardImportSheet(const QString &cardRoot, QWidget *parent);

    QString cardRoot() const { return m_cardRoot; }
    QString selectedFolder() const { return m_selectedFolder; }
    // Shows another card, its DCIM folder chosen again.
    void setCard(const QString &cardRoot);

    void useDcimFolder();
    void useCardRoot();

    // The folder row as drawn now: one or two lines (for tests).
    QStringList shownFolderLines() const;

signals:
    // ADD AS SOURCE with the folder shown.
    void importRequested(const QString &folder);
    // "✕" or IGNORE.
    void dismissRequested();

private:
    // Builders of the sheet's sections, called once, top to bottom, by the
    // constructor; the order they create controls in is the Tab order.
    QHBoxLayout *buildHeader();
    QVBoxLayout *buildBody();
    QHBoxLayout *buildNameRow();
    QHBoxLayout *buildFolderRow();
    QHBoxLayout *buildChoiceRow();
    QWidget *buildFooter();

    void setSelectedFolder(const QString &folder);

    QString m_cardRoot;
    QString m_selectedFolder;
    ElidedLabel *m_cardName;
    CardPathLabel *m_folderPath;
};

// The folder row's path: plain text on at most two lines, never widening the
// sheet. A path that fits is wrapped anywhere; a longer one keeps its start
// on the first line and its end on the second, behind an ellipsis, so the
// last folder ("DCIM" or the card's own name) always shows. The whole path
// is the tooltip and what assistive technology reads.
class CardPathLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CardPathLabel(QWidget *parent = nullptr);

    void setPath(const QString &path);
    QString path() const { return m_path; }
    // The lines drawn at `width` pixels.
    QStringList linesFor(int width) const;
    QStringList shownLines() const { return linesFor(contentsRect().width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Takes the height of the lines the path needs at the current width.
    void fitHeight();

    QString m_path;
};
