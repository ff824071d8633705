/*
 * Gives the kit's painted widgets accessibility interfaces through a factory that Qt consults when
 * it builds a widget's interface, and sends the change events that readers need. Each interface
 * uses the name the owner set and otherwise derives one from the widget's state. Buttons marked by
 * makeChoice carry their role and chosen state in two dynamic properties, which the factory and
 * ChoiceInterface read. install must run before an interface is first built; makeChoice calls it
 * itself and drops a stale interface.
 */
#include "KitAccessible.h"

#include "AccentSwitch.h"
#include "ActionBadgeView.h"
#include "NamingStyleTab.h"
#include "OptionToggle.h"
#include "Panel.h"
#include "StatCard.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QVariant>

namespace {

// A free function has no QObject::tr, so translations come from the "KitAccessible" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KitAccessible", text);
}

QString onOff(bool on)
{
    return on ? tr("on") : tr("off");
}

// A painted control: the name set by its owner, else the one it derives.
class KitInterface : public QAccessibleWidget
{
public:
    KitInterface(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString set = widget()->accessibleName();
            // A name set by the owner wins; derivedName is only the fallback.
            return set.isEmpty() ? derivedName() : set;
        }
        if (t == QAccessible::Value)
            return value();
        // The description is derived only when the owner set none; otherwise the base returns the
        // owner's.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty())
            return derivedDescription();
        return QAccessibleWidget::text(t);
    }

protected:
    virtual QString derivedName() const { return {}; }
    virtual QString value() const { return {}; }
    virtual QString derivedDescription() const { return {}; }
};

// A control that a click works: presses it on the press action.
class PressableInterface : public KitInterface
{
public:
    using KitInterface::KitInterface;

    // Every subclass is built on a QAbstractButton, which this cast relies on.
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = KitInterface::state();
        s.pressed = button()->isDown();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        // Only the CheckBox role lists the toggle action; both actions click the button.
        if (role() == QAccessible::CheckBox)
            names.append(toggleAction());
        names.append(KitInterface::actionNames());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() || name == toggleAction()) {
            // A disabled control ignores the action but still returns, so neither action reaches
            // the base.
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        KitInterface::doAction(name);
    }

    QStringList keyBindingsForAction(const QString &name) const override
    {
        if (name == pressAction() || name == toggleAction())
            return {QStringLiteral("Space")};
        return KitInterface::keyBindingsForAction(name);
    }

protected:
    QString derivedName() const override { return button()->text(); }
};

class SwitchInterface : public PressableInterface
{
public:
    explicit SwitchInterface(AccentSwitch *widget)
        : PressableInterface(widget, QAccessible::CheckBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = PressableInterface::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

protected:
    QString derivedName() const override
    {
        // A switch alone is named by its owner; failing that, by its tooltip.
        const QString tip = widget()->toolTip();
        // Without a tooltip either, the name is the generic "Switch".
        return tip.isEmpty() ? tr("Switch") : tip;
    }
    // Readers get "on" or "off" as the value, taken from the checked state.
    QString value() const override { return onOff(button()->isChecked()); }
};

class TabInterface : public PressableInterface
{
public:
    explicit TabInterface(NamingStyleTab *widget)
        : PressableInterface(widget, QAccessible::PageTab)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = PressableInterface::state();
        // Active sets checked and selected alike, so a reader that looks at either one finds the
        // current tab.
        const bool active = static_cast<NamingStyleTab *>(widget())->isActive();
        s.checkable = true;
        s.checked = active;
        s.selectable = true;
        s.selected = active;
        return s;
    }
};

class StatCardInterface : public KitInterface
{
public:
    explicit StatCardInterface(StatCard *widget)
        : KitInterface(widget, QAccessible::StaticText)
    {
    }

protected:
    StatCard *card() const { return static_cast<StatCard *>(widget()); }
    QString derivedName() const override { return card()->label(); }
    QString value() const override { return card()->value(); }
    // Readers that show no value still get the figure.
    QString derivedDescription() const override
    {
        // A stale card adds a note: value "42" reads "42 (previous settings)".
        return card()->isStale() ? card()->value() + QStringLiteral(" (previous settings)") : card()->value();
    }
};

class BadgeInterface : public KitInterface
{
public:
    explicit BadgeInterface(BadgeView *widget)
        : KitInterface(widget, QAccessible::StaticText)
    {
    }

protected:
    QString derivedName() const override { return static_cast<BadgeView *>(widget())->look().label; }
};

class PanelInterface : public KitInterface
{
public:
    explicit PanelInterface(Panel *widget)
        : KitInterface(widget, QAccessible::Grouping)
    {
    }

protected:
    // A panel without a label gets an empty derived name.
    QString derivedName() const override { return static_cast<Panel *>(widget())->label().value_or(QString()); }
};

class OptionRowInterface : public KitInterface
{
public:
    explicit OptionRowInterface(OptionToggle *widget)
        : KitInterface(widget, QAccessible::Grouping)
    {
    }

protected:
    OptionToggle *row() const { return static_cast<OptionToggle *>(widget()); }
    QString derivedName() const override { return row()->label(); }
    QString value() const override { return onOff(row()->isOn()); }
    QString derivedDescription() const override { return row()->subLabel().value_or(QString()); }
};

// Dynamic property names on a marked button: one holds the choice kind as an int, the other
// whether the button is chosen.
constexpr char choiceProperty[] = "kitAccessibleChoice";
constexpr char chosenProperty[] = "kitAccessibleChosen";

QAccessible::Role choiceRole(KitAccessible::Choice kind)
{
    switch (kind) {
    case KitAccessible::Choice::tab: return QAccessible::PageTab;
    case KitAccessible::Choice::segment: return QAccessible::RadioButton;
    case KitAccessible::Choice::toggle: break;
    }
    // Toggle, and any int that names no kind, map to CheckBox.
    return QAccessible::CheckBox;
}

class ChoiceInterface : public PressableInterface
{
public:
    ChoiceInterface(QAbstractButton *widget, KitAccessible::Choice kind)
        : PressableInterface(widget, choiceRole(kind))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The tooltip stays the description, as for any other button.
        if (t == QAccessible::Description)
            return QAccessibleWidget::text(t);
        return PressableInterface::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = PressableInterface::state();
        // Chosen comes from the property, not from isChecked, so setChosen can also mark a button
        // that is not checkable.
        const bool chosen = widget()->property(chosenProperty).toBool();
        s.checkable = true;
        s.checked = chosen;
        if (role() == QAccessible::PageTab) {
            s.selectable = true;
            s.selected = chosen;
        }
        return s;
    }
};

QAccessibleInterface *kitFactory(const QString &className, QObject *object)
{
    // Returning null lets Qt try its other factories and built-in interfaces.
    if (!object || !object->isWidgetType())
        return nullptr;
    // A choice mark is tested first, so a marked button gets a ChoiceInterface whatever its class.
    const QVariant choice = object->property(choiceProperty);
    if (choice.isValid()) {
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            return new ChoiceInterface(button, KitAccessible::Choice(choice.toInt()));
    }
    // Each class is matched by its own name; subclasses reach it as the
    // factory walks up their class chain.
    if (className == QLatin1String("AccentSwitch"))
        return new SwitchInterface(static_cast<AccentSwitch *>(object));
    if (className == QLatin1String("NamingStyleTab"))
        return new TabInterface(static_cast<NamingStyleTab *>(object));
    if (className == QLatin1String("StatCard"))
        return new StatCardInterface(static_cast<StatCard *>(object));
    if (className == QLatin1String("BadgeView"))
        return new BadgeInterface(static_cast<BadgeView *>(object));
    if (className == QLatin1String("Panel"))
        return new PanelInterface(static_cast<Panel *>(object));
    if (className == QLatin1String("OptionToggle"))
        return new OptionRowInterface(static_cast<OptionToggle *>(object));
    return nullptr;
}

} // namespace

namespace KitAccessible {

void install()
{
    // The static's initializer runs once, so repeated calls install the factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void makeChoice(QAbstractButton *button, Choice kind)
{
    install();
    // The validity test stops a second makeChoice from connecting toggled again.
    if (button->isCheckable() && !button->property(choiceProperty).isValid()) {
        // A checkable button shows its own checked state: the chosen state
        // follows it, whoever changes it (a click, the owner, a sibling of
        // an exclusive set).
        button->setProperty(chosenProperty, button->isChecked());
        // The button is the connection's context, so the connection ends when the button is
        // destroyed.
        QObject::connect(button, &QAbstractButton::toggled, button,
                         [button](bool checked) { setChosen(button, checked); });
    }
    button->setProperty(choiceProperty, int(kind));
    // The button may have got its interface (a plain button's, whose
    // actions toggle a checkable button without clicking it) as it was
    // created; drop it, so the next look-up makes the choice's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(button);
    // queryAccessibleInterface builds an interface if none exists. One made by the factory now has
    // the right role and is kept; any other is deleted, so the next look-up builds a fresh one.
    if (made && (!dynamic_cast<ChoiceInterface *>(made) || made->role() != choiceRole(kind)))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void setChosen(QAbstractButton *button, bool chosen)
{
    const QVariant before = button->property(chosenProperty);
    button->setProperty(chosenProperty, chosen);
    // The property is always stored, but events go out only on a change; a first call, with no
    // earlier value, always sends them. For example, before true and chosen true sends no events.
    if (before.isValid() && before.toBool() == chosen)
        return;
    checkedChanged(button, chosen);
}

void checkedChanged(QWidget *widget, bool checked)
{
    // Nothing is sent when no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    // The state set marks which state changed, here checked; the value event then gives the new
    // reading, "on" or "off".
    changed.checked = true;
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
    QAccessibleValueChangeEvent value(widget, onOff(checked));
    QAccessible::updateAccessibility(&value);
}

void valueChanged(QWidget *widget, const QString &value)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(widget, value);
    QAccessible::updateAccessibility(&event);
}

void nameChanged(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    // Sent so readers fetch the name again after it changes.
    QAccessibleEvent event(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

} // namespace KitAccessible
