#pragma once

class QWidget;

// Lets content reach up under a hidden title bar. Our windows keep the window manager's title
// bar, so there is nothing to reclaim: the content is returned as it is. Kept so the layout code
// says where the modifier applies.
inline QWidget *reclaimHiddenTitleBar(QWidget *content)
{
    return content;
}
