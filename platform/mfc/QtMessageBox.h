// The message box that the application object installs as the handler of
// MessageBox (MessageBox.h): a QMessageBox with the button set, icon and
// default button of the Windows style. On the offscreen platform nobody can
// answer (unless a CScopedModalLoop says so), so it writes the text to
// standard error and answers with the default button instead.
#pragma once

#include "MessageBox.h"

#include <QMessageBox>

int ShowQtMessageBox(const MessageBoxRequest& request);

// The parts of ShowQtMessageBox before and after the person answers.
void SetUpMessageBox(QMessageBox& box, const MessageBoxRequest& request);
// IDOK, IDCANCEL, IDYES, ... for a standard button; IDCANCEL for none.
int MessageBoxAnswer(QMessageBox::StandardButton button);
