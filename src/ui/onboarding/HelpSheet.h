#pragma once
// The in-app help: a searchable list of topics on the left with a support
// card at its foot, and the selected topic's text on the right. Every
// opening starts with an empty search and the first topic selected.
//
// dismissed() is emitted by the header's "✕" (and by Esc); the window closes
// the sheet. The coffee button, the web-address link and a topic's action
// button open pages through the kit's desktop seam and leave the sheet open.
// Main thread only.

#include "HelpTopics.h"
#include "Sheet.h"

#include <optional>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QVBoxLayout;
class FlatButton;
class HelpTopicRow;

class HelpSheet : public Sheet
{
    Q_OBJECT
public:
    explicit HelpSheet(QWidget *parent = nullptr);

    const QList<HelpTopic> &topics() const { return m_topics; }
    QString searchText() const;
    void setSearchText(const QString &text);
    std::optional<HelpTopic> selectedTopic() const { return m_selected; }
    void selectTopic(const HelpTopic &topic);
    QList<HelpTopic> filteredTopics() const;
    // The topic the right column shows; none while no topic matches.
    std::optional<HelpTopic> shownTopic() const;

    void openSupportPage();
    void openMakerHomePage();

signals:
    void dismissed();

public slots:
    void reject() override;

private:
    QWidget *buildSidebar();
    QWidget *buildSupportCard();
    QWidget *buildDetailColumn();
    void selectFirstTopic();
    void refresh();
    void refreshList();
    void refreshDetail();

    QList<HelpTopic> m_topics;
    std::optional<HelpTopic> m_selected;

    QLineEdit *m_search = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<HelpTopicRow *> m_rows;
    QList<QWidget *> m_separators;
    QStackedWidget *m_stack = nullptr;
    QLabel *m_detailIcon = nullptr;
    QLabel *m_detailTitle = nullptr;
    QLabel *m_detailBody = nullptr;
    FlatButton *m_action = nullptr;
    QLabel *m_noResults = nullptr;
};
