#pragma once
// The exact duplicates the engine found in the last run: a searchable list
// of groups on the left, the selected group's files on the right (the copy to
// keep, then each duplicate) with thumbnail, details and a reveal in the file
// manager. It follows the engine while open: a change of the groups or of the
// plan redraws it with the same selection position and search text.
//
// The selection is a position in the filtered list: it starts at 0 and only
// a click on a row or the arrow keys on the list change it; when the
// filtered list is too short for it, nothing is selected and the detail side
// is empty, until the list grows
// again. Sizes and dates are read off the GUI thread; a result for a panel
// that is no longer shown is dropped. "✕", "CLOSE", Esc and closing the
// window close it and emit dismissRequested(). GUI thread only.

#include "DecisionSheet.h"
#include "DuplicateViewerRules.h"

#include <QPointer>

class DuplicateGroupListModel;
class FlatButton;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ThumbnailView;

// One file of the selected group.
class DuplicateFilePanel : public QWidget
{
    Q_OBJECT
public:
    DuplicateFilePanel(const DuplicatePanelInfo &info, QWidget *parent);

    const DuplicatePanelInfo &info() const { return m_info; }
    // The detail rows shown now (label, value).
    const QList<QPair<QString, QString>> &detailRows() const { return m_rows; }
    bool attributesLoaded() const { return m_attributes.has_value(); }
    // Where the file is now (the source while it exists, else the path: a
    // move took the source away) and its size and date there, read off the
    // GUI thread. REVEAL's description and the thumbnail follow that file
    // from then on; a file gone from both places shows neither size nor date.
    void setAttributes(const FileAttributes &attributes, const QString &location);
    FlatButton *revealButton() const { return m_reveal; }
    // The file the thumbnail is read from.
    QString thumbnailPath() const;

signals:
    void revealRequested(const std::optional<QString> &preferred, const QString &fallback);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showRows();

    DuplicatePanelInfo m_info;
    std::optional<FileAttributes> m_attributes;
    QList<QPair<QString, QString>> m_rows;
    QVBoxLayout *m_card;
    FlatButton *m_reveal;
    ThumbnailView *m_thumbnail;
};

class DuplicateViewerSheet : public DecisionSheet
{
    Q_OBJECT
public:
    DuplicateViewerSheet(OrganizerEngine *engine, QWidget *parent);

    // The groups the list shows now.
    QList<DuplicateGroup> filteredGroups() const;
    // Selects position `index` of the filtered list (a click on a row).
    void selectGroup(int index);
    int selectedIndex() const { return m_selectedIndex; }
    // The selected group, when the position lies inside the filtered list.
    std::optional<DuplicateGroup> selectedGroup() const;
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // Shows the preferred path in the file manager while it exists, else the
    // fallback; the existence test runs off the GUI thread.
    void revealInFileManager(const std::optional<QString> &preferred, const QString &fallback);

    // For tests and assistive tools.
    QList<DuplicateFilePanel *> panels() const { return m_panels; }
    QString headerCountText() const;
    bool showsEmptyState() const;
    QListView *groupList() const { return m_list; }
    QLineEdit *searchField() const { return m_search; }
    FlatButton *closeButton() const { return m_close; }
    FlatButton *closeFooterButton() const { return m_closeFooter; }

signals:
    // "✕", "CLOSE", Esc or closing the window.
    void dismissRequested();

protected:
    void emitCancel() override { emit dismissRequested(); }

private:
    void refresh();
    void showDetail();
    void followSelection();
    void applyAttributes(quint64 generation, const QList<FileAttributes> &attributes, const QStringList &locations);

    QPointer<OrganizerEngine> m_engine;
    int m_selectedIndex = 0;
    QString m_searchText;
    QList<DuplicateGroup> m_filtered;
    QList<DuplicatePanelInfo> m_shownPanels;
    QList<DuplicateFilePanel *> m_panels;
    quint64 m_generation = 0;

    QLabel *m_count;
    QLineEdit *m_search;
    FlatButton *m_close;
    FlatButton *m_closeFooter;
    QStackedWidget *m_content;
    QListView *m_list;
    DuplicateGroupListModel *m_model;
    QScrollArea *m_detailScroll;
    QWidget *m_detail;
    QVBoxLayout *m_detailColumn;
};
