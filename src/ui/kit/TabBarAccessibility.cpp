/*
 * Describes tab bar keys to assistive tools as page tabs, through a factory that Qt asks for an
 * object's interface.
 */
#include "ui/kit/TabBarAccessibility.h"

#include "ui/kit/TabBarController.h"

#include <QAccessibleWidget>

namespace {

class TabAccessible : public QAccessibleWidget {
public:
    explicit TabAccessible(TabBarButton* button) : QAccessibleWidget(button, QAccessible::PageTab) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = button()->isSelected();
        return state;
    }
    // Press is the only action offered, and doAction goes through click(), so it takes the same
    // path as a mouse tap.
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override {
        if (actionName == pressAction() && button()->isEnabled())
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TabBarButton* button() const { return static_cast<TabBarButton*>(widget()); }
};

// The class name is compared before the cast, which relies on it. Null leaves the object to other
// factories.
QAccessibleInterface* tabFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("TabBarButton") && object && object->isWidgetType())
        return new TabAccessible(static_cast<TabBarButton*>(object));
    return nullptr;
}

} // namespace

namespace TabBarAccessibility {

void install() {
    // A static initialiser runs once, so the factory is not registered again for later buttons.
    static const bool installed = [] {
        QAccessible::installFactory(tabFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace TabBarAccessibility
