#pragma once

#include <QStringList>

class QWidget;

// The texts a widget paints, in painting order, as they reach the paint engine: after any eliding,
// so a title cut to "W…" is recorded so. The widget and its children are painted at their size.
QStringList paintedTexts(QWidget &widget);
