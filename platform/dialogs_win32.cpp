/*
 * Turns a request into MessageBoxW style bits, shows the box without an owner and translates the
 * button id that comes back. The call blocks the calling thread until the user answers.
 */
#include <windows.h>

#include "platform/dialogs.h"
#include "platform/wide_win32.h"

namespace Murmurel::platform {

MessageAnswer SystemShowMessageBox(const MessageBoxRequest& request) {
  UINT style = request.buttons == MessageButtons::YesNoCancel ? MB_YESNOCANCEL : MB_OK;
  switch (request.defaultButton) {
    case DefaultButton::First:
      style |= MB_DEFBUTTON1;
      break;
    case DefaultButton::Second:
      style |= MB_DEFBUTTON2;
      break;
    case DefaultButton::Third:
      style |= MB_DEFBUTTON3;
      break;
  }
  if (request.topmost) style |= MB_TOPMOST;
  switch (MessageBoxW(nullptr, AsWide(request.text), AsWide(request.title), style)) {
    case IDOK:
      return MessageAnswer::Ok;
    case IDYES:
      return MessageAnswer::Yes;
    case IDNO:
      return MessageAnswer::No;
    case IDCANCEL:
      return MessageAnswer::Cancel;
    default:
      // MessageBoxW returns 0 when it cannot show the box, and that ends up here.
      return MessageAnswer::Closed;
  }
}

}  // namespace Murmurel::platform
