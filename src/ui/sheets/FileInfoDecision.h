#pragma once
// What the inspector's WHY THIS DATE tab reads from a plan row: the chosen
// date, its source and strength, and every date candidate with its score.
// Pure functions; any thread.

#include <QList>
#include <QString>

#include <cstdint>

struct PlanRow;

struct DecisionCandidate {
    QString source;
    QString date;
    std::int64_t score = 0;
};

struct ParsedDecision {
    QString chosenDate = QStringLiteral("—");
    QString chosenSource = QStringLiteral("—");
    bool isStrong = false;
    QString dest;
    QList<DecisionCandidate> candidates; // highest score first; ties keep their text order
};

// Reads the keys "chosen=", "; candidates=", "date=", "dest='" and
// "candidates=[" from `text`, each at its first occurrence; a part that is
// missing or malformed leaves its field at the default. Never fails.
ParsedDecision parseDecision(const QString &text);

// The one text the tab parses for a row: the decision log, a line break, then
// the decision. The log comes first so that a folder name quoted inside the
// decision ("first='date=...'") can never stand before a key of the log.
QString inspectorDecisionText(const QString &decisionLog, const QString &decision);
QString inspectorDecisionText(const PlanRow &row);

// The paragraph that explains the chosen source in plain words.
QString sourceExplanation(const ParsedDecision &decision);

// The width of a score bar inside a track of `trackWidth`: the score as a
// share of 100, held between an empty and a full track.
double scoreBarWidth(std::int64_t score, double trackWidth);
