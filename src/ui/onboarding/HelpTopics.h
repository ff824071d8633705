#pragma once
// The help content: eighteen topics, each with a symbol, a title, a plain-text
// body and, for the first one only, a button that opens a web page. Built
// afresh (with new ids) every time the help sheet is made.

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct HelpTopic {
    QUuid id; // random per build; topics compare by id only
    QString icon;
    QString title;
    QString content; // shown verbatim: no markup
    std::optional<QString> actionURL;
    std::optional<QString> actionLabel;

    bool operator==(const HelpTopic &other) const { return id == other.id; }
};

// The eighteen topics in display order, each with a new id.
QList<HelpTopic> helpTopics();

// The topics whose title, or failing that whose body, contains `searchText`
// ignoring case, in table order. An empty text gives every topic; the text
// is not trimmed, so a single blank is a search of its own.
QList<HelpTopic> filterHelpTopics(const QList<HelpTopic> &topics, const QString &searchText);
