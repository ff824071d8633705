#pragma once
// The options panel of the right column: BASIC and ADVANCED tabs of the run
// options, each control writing its own setting; ADVANCED ends with the
// tools row.

#include "WindowContext.h"

#include <QWidget>

class OptionsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OptionsPanel(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
