#pragma once

class QHBoxLayout;
class QPushButton;
class QWidget;

// The OK and cancel buttons of a dialog, right-aligned in one row; OK is the default.
QHBoxLayout *OkCancelRow(QPushButton *ok, QPushButton *cancel);
