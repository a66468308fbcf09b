#pragma once
// The one e-mail routine of the terminal: plain text by SMTP to the server of the client
// configuration's Smtp section. Texts are Windows-1252; the message goes out as UTF-8.
#include <string>

// Recipients separated by ";" (at most five). False when nothing was sent; the operator
// has been told why.
bool SendMail(const std::string& Recipients, const std::string& Attachment, const std::string& Body,
              const std::string& Subject);

// The address check of outgoing mail: not empty, no blanks or control bytes, one "@".
bool IsMailAddress(const std::string& Address);
