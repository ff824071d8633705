#pragma once
// What the inspector's WHY THIS DATE tab reads from a plan row: the chosen
// date, its source and strength, and every date candidate with its score.
// Pure functions; any thread.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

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
    std::optional<std::int64_t> chosenScore; // the chosen source's score, when it reads as a number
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

// The paragraph that explains the chosen source in plain words. With the
// source file's path the paragraph names its kind (photo or video) and, for
// a video, says when the clock time came from its file name.
QString sourceExplanation(const ParsedDecision &decision);
QString sourceExplanation(const ParsedDecision &decision, const QString &sourcePath);

// The candidate rows the tab lists and the row of the chosen date. The chosen
// date is marked wherever it ranks; a chosen date that is no candidate of its
// own (a neighbour year, a twin's date, a folder year with a weaker date's
// time, the run's time) is added with its score and date, before the
// candidates of the same score. Without a chosen source the first row is
// marked. `chosen` is -1 when there are no rows.
struct CandidateRows {
    QList<DecisionCandidate> rows;
    qsizetype chosen = -1;
};
CandidateRows candidateRows(const ParsedDecision &decision);

// The width of a score bar inside a track of `trackWidth`: the score as a
// share of 100, held between an empty and a full track.
double scoreBarWidth(std::int64_t score, double trackWidth);
