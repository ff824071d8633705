#pragma once
// The plan window's filter panel: three columns (CAMERA, YEAR, EVENT /
// FOLDER), each with its values, a tick box and the number of rows behind
// each value, and a "×" that clears the column while anything in it is
// ticked. It shows what it is given and reports clicks; the window owns the
// selections.

#include "PlanFilters.h"

#include <QWidget>

class PlanFilterPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Facet { camera, year, folder };
    Q_ENUM(Facet)

    explicit PlanFilterPanel(QWidget *parent = nullptr);

    // Rebuilds the three columns from the value lists and the selections.
    void setFacets(const PlanFacets &facets, const PlanFilterState &state);

signals:
    void valueToggled(PlanFilterPanel::Facet facet, const QString &value);
    void facetCleared(PlanFilterPanel::Facet facet);

private:
    QWidget *column(Facet facet, const QString &symbol, const QString &title, const QStringList &values,
                    const QHash<QString, qint64> &counts, const QSet<QString> &selection);
};
