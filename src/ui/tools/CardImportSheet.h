#pragma once
// Offers a freshly mounted camera card as a source. It names the card, shows
// the folder that would be added (the card's DCIM folder at first, or the
// card's root) and hands that folder over with ADD AS SOURCE; "✕" and IGNORE
// close without adding anything. The sheet keeps no data and writes nothing:
// the window adds the folder and closes the sheet. A second card mounted while
// it is open replaces the one shown (setCard); the window closes the sheet
// when the card shown is ejected.

#include "Sheet.h"

class ElidedLabel;
class QLabel;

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

signals:
    // ADD AS SOURCE with the folder shown.
    void importRequested(const QString &folder);
    // "✕" or IGNORE.
    void dismissRequested();

private:
    void setSelectedFolder(const QString &folder);

    QString m_cardRoot;
    QString m_selectedFolder;
    QLabel *m_cardName;
    QLabel *m_folderPath;
};
