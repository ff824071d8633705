#pragma once
// The naming-style panel of the centre column: the style tabs, the tokens and the custom format. Holds nothing yet.

#include "WindowContext.h"

#include <QWidget>

class NamingStylePanel : public QWidget
{
    Q_OBJECT
public:
    explicit NamingStylePanel(const WindowContext &context, QWidget *parent = nullptr);

public slots:
    void refresh();

private:
    WindowContext m_context;
};
