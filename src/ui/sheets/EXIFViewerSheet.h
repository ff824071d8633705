#pragma once
// The file inspector: one planned file's date reasoning, camera settings and
// location, its source and planned destination, and a way to show it in the
// file manager. Built anew for every showing (inspectorSheet()); it changes
// nothing itself and never closes for its presenter's sake: every way out
// (✕, CLOSE, Esc) emits dismissed() and closes the sheet, and the presenter
// clears its inspected row then.
//
// Each time the sheet is shown it starts a background load of the file's
// metadata (and place name); the result arrives on the GUI thread and is
// dropped when the sheet is gone. Loads are never cancelled; the last one to
// finish wins. GUI thread only.

#include "FileInfoLocation.h"
#include "FileInfoMetadata.h"
#include "Sheet.h"

#include <QUuid>

#include <cstdint>
#include <optional>

struct FileInfoLoadResult;
struct PlanRow;
class ElidedLabel;
class QLabel;
class QScrollArea;
class ThumbnailView;
class FileInfoTabButton;

class EXIFViewerSheet : public Sheet
{
    Q_OBJECT
public:
    enum class ExifTab { whyDate, camera, location };
    Q_ENUM(ExifTab)

    // The place text shown until a load has named the place.
    static QString readingText();

    EXIFViewerSheet(const PlanRow &row, QWidget *parent);
    ~EXIFViewerSheet() override;

    QUuid id() const { return m_id; }
    QString sourcePath() const { return m_sourcePath; }
    QString destinationPath() const { return m_destinationPath; }
    // The text the WHY THIS DATE tab parses: the row's decision log, then its decision.
    QString decision() const { return m_decision; }

    ExifTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(ExifTab tab);
    ExifEntries richEXIF() const { return m_richEXIF; }
    QString locationString() const { return m_locationString; }
    bool hasGPS() const { return m_hasGPS; }
    // The size text of the action bar; empty while the size is unknown.
    QString sizeText() const;
    // The file that revealing shows: the file the last load read, else the source.
    QString revealPath() const;

    // Replaces the entries and sets hasGPS from them ("GPS Latitude" present).
    void applyEXIFResult(const ExifEntries &entries);
    void setLocationString(const QString &text);

    // The place-name look-up the loads use; by default the offline place list,
    // waited for at most two seconds.
    void setGeocoder(ReverseGeocoder geocoder) { m_geocoder = std::move(geocoder); }
    // How many loads this sheet has started.
    int loadsStarted() const { return m_loadsStarted; }

signals:
    // ✕, CLOSE or Esc: the presenter clears its inspected row.
    void dismissed();
    // A load's result has been applied.
    void exifLoadApplied();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildTabBar();
    QWidget *buildPaths();
    QWidget *buildActions();
    void refreshBody();
    void startEXIFLoad();
    void applyLoad(const FileInfoLoadResult &result);
    void revealSource();

    QUuid m_id;
    QString m_sourcePath;
    QString m_destinationPath;
    QString m_decision;
    ExifTab m_selectedTab = ExifTab::whyDate;
    ExifEntries m_richEXIF;
    QString m_locationString;
    bool m_hasGPS = false;
    std::optional<std::int64_t> m_byteSize;
    QString m_readPath;
    ReverseGeocoder m_geocoder;
    int m_loadsStarted = 0;

    QScrollArea *m_body = nullptr;
    QList<FileInfoTabButton *> m_tabButtons;
    ThumbnailView *m_thumbnail = nullptr;
    QLabel *m_sizeLabel = nullptr;
};

// The one builder both presenters use: a new sheet for `row` that deletes
// itself when closed, at least 520 wide and `minHeight` high (420 over the
// main window, 500 over the plan window). The caller connects dismissed() and
// calls open().
EXIFViewerSheet *inspectorSheet(const PlanRow &row, int minHeight, QWidget *parent);
