// Must fail to compile: core libraries may not use QtWidgets.
#include <QtWidgets/QWidget>

int coreWidgetProbe() {
    return sizeof(QWidget);
}
