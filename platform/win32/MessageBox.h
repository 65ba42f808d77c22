// Every modal question of the system goes through MessageBox. The user
// interface layer installs the handler that shows it; tests install one
// that answers in place of a person. Without a handler the text goes to
// standard error and the default button is the answer, so nothing waits.
#pragma once

#include "Win32Types.h"

#include <functional>
#include <string>
#include <vector>

struct MessageBoxRequest {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
};

using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;

// Installs a handler and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
// The framework's form: the application's name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);
// The text comes from the string tables.
int AfxMessageBox(UINT textId, UINT type = MB_OK);

// The answer of the default button of a style (the first button unless
// MB_DEFBUTTON2 or MB_DEFBUTTON3 says otherwise).
int DefaultMessageBoxAnswer(UINT type);

// Answers every message box while it lives and records what was asked.
class CScopedMessageBoxAnswer {
public:
    explicit CScopedMessageBoxAnswer(int answer);
    explicit CScopedMessageBoxAnswer(MessageBoxHandler handler);
    ~CScopedMessageBoxAnswer();
    CScopedMessageBoxAnswer(const CScopedMessageBoxAnswer&) = delete;
    CScopedMessageBoxAnswer& operator=(const CScopedMessageBoxAnswer&) = delete;

    int Count() const { return static_cast<int>(asked_.size()); }
    const MessageBoxRequest& Last() const { return asked_.back(); }
    const std::vector<MessageBoxRequest>& Asked() const { return asked_; }

private:
    MessageBoxHandler previous_;
    std::vector<MessageBoxRequest> asked_;
};
