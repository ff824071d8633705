#pragma once
// The left column of the main window: the source folders (add several at
// once, remove, clear), the destination (choose, clear) with the free-space
// warning, the "CONFIG" settings summary, the ExifTool notice while no
// ExifTool was found, and the breakdown of the last scan. Free space is asked
// off the GUI thread (a network mount can take seconds); the answer for a
// destination no longer chosen is dropped.

#include "Records.h"
#include "WindowContext.h"

#include <QWidget>

#include <optional>

class ConfigSummary;
class ElidedLabel;
class ExifToolNotice;
class FlatButton;
class QAbstractButton;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class SourcesColumn : public QWidget
{
    Q_OBJECT
public:
    explicit SourcesColumn(const WindowContext &context, QWidget *parent = nullptr);

    // The button actions.
    void selectSourceFolders();
    void removeSource(const QUuid &id);
    void clearSources();
    void selectDestination();
    void clearDestination();

    // The warning shown now (from the last free-space answer for the current
    // destination), or nothing.
    std::optional<QString> lowSpaceWarning() const;

    QLabel *sourcesHeader() const { return m_sourcesHeader; }
    FlatButton *clearAllButton() const { return m_clearAll; }
    QAbstractButton *addSourceButton() const { return m_addSource; }
    QAbstractButton *destinationButton() const { return m_destButton; }
    QWidget *destinationRow() const { return m_destRow; }
    QLabel *lowSpaceLabel() const { return m_lowSpaceText; }
    QWidget *lowSpaceBox() const { return m_lowSpaceBox; }
    ConfigSummary *configSummary() const { return m_summary; }
    ExifToolNotice *exifToolNotice() const { return m_notice; }
    QWidget *breakdownPanel() const { return m_breakdown; }
    // The breakdown's row of files the run left out (their kind is off);
    // shown only when there were any.
    QWidget *leftOutRow() const { return m_leftOutRow; }
    QLabel *leftOutLabel() const { return m_leftOut; }
    // The rows of the source list, in order.
    QList<QWidget *> sourceRows() const;

public slots:
    void refresh();

signals:
    // A free-space answer arrived and was applied (tests wait on it).
    void freeSpaceUpdated();

private:
    void rebuildSourceRows();

    WindowContext m_context;
    QScrollArea *m_scroll;
    QLabel *m_sourcesHeader;
    FlatButton *m_clearAll;
    QVBoxLayout *m_sourceList;
    QAbstractButton *m_addSource;
    QWidget *m_destRow;
    ElidedLabel *m_destName;
    ElidedLabel *m_destPathLabel;
    QAbstractButton *m_destButton;
    QWidget *m_lowSpaceBox;
    QLabel *m_lowSpaceText;
    ConfigSummary *m_summary;
    ExifToolNotice *m_notice;
    QWidget *m_breakdown;
    QLabel *m_images;
    QLabel *m_other;
    QWidget *m_dupRow;
    QLabel *m_dups;
    QWidget *m_leftOutRow;
    QLabel *m_leftOut;
};
