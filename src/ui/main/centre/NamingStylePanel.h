#pragma once
// The naming-style panel of the centre column: five style tabs, a card with an
// example name and a description of the stored style, and, for the custom
// style only, the format editor (token chips that append their token, the
// format field with RESET, and a live preview with fixed sample values).
// Every change is stored at once in "opt_namingStyle" / "opt_customFormat";
// the panel redraws from the stored values.

#include "Options.h"
#include "WindowContext.h"

#include <QStringList>
#include <QWidget>

class ElidedLabel;
class FlatButton;
class NamingStyleTab;
class QLabel;
class QAbstractButton;
class TokenDropTextField;

class NamingStylePanel : public QWidget
{
    Q_OBJECT
public:
    // The ten tokens, in chip order.
    static const QStringList &namingTokens();
    // The format with every token replaced by its sample; an empty format
    // previews as the default one.
    static QString customFormatPreview(const QString &format);
    // The card's example name and description of a style.
    static QString exampleName(NamingStyle style, const QString &customFormat);
    static QString description(NamingStyle style);

    explicit NamingStylePanel(const WindowContext &context, QWidget *parent = nullptr);

    void selectNamingStyle(NamingStyle style);
    void insertToken(const QString &token);
    void resetCustomFormat();

    QList<NamingStyleTab *> tabs() const { return m_tabs; }
    ElidedLabel *exampleLabel() const { return m_example; }
    QLabel *descriptionLabel() const { return m_description; }
    QWidget *editor() const { return m_editor; }
    QList<QAbstractButton *> chips() const { return m_chips; }
    TokenDropTextField *formatField() const { return m_field; }
    FlatButton *resetButton() const { return m_reset; }
    ElidedLabel *previewLabel() const { return m_preview; }

public slots:
    void refresh();

private:
    WindowContext m_context;
    QList<NamingStyleTab *> m_tabs;
    ElidedLabel *m_example;
    QLabel *m_description;
    QWidget *m_editor;
    QList<QAbstractButton *> m_chips;
    TokenDropTextField *m_field;
    FlatButton *m_reset;
    ElidedLabel *m_preview;
};
