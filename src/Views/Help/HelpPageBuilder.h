#pragma once

#include "Views/Help/HelpTopic.h"

class HelpViewModel;
class QWidget;

// A topic's page, built afresh: its header and sections stacked with spacing 18 inside paddings of
// 28 on the sides, 18 above and 24 below.
QWidget *buildHelpPage(HelpTopic topic, HelpViewModel &model, QWidget *parent = nullptr);
