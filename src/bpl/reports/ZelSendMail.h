#pragma once
// The one e-mail routine of the terminal: text, with at most one file attached, by SMTP to
// the server of the client configuration's Smtp section. Texts are Windows-1252; the
// message goes out as UTF-8, the attachment as a base64 MIME part.
#include <string>

// Recipients separated by ";" (at most five). False when nothing was sent; the operator
// has been told why.
bool SendMail(const std::string& Recipients, const std::string& Attachment, const std::string& Body,
              const std::string& Subject);

// The file name of an attachment path, without its folder ("\\" or "/").
std::string AttachmentName(const std::string& Attachment);

// The address check of outgoing mail: not empty, no blanks or control bytes, one "@".
bool IsMailAddress(const std::string& Address);

// A report or notice to the store's addresses: the subject is "POS Notification", or the
// attachment's file name (without folder) when there is one.
bool SendReportMail(const std::string& Recipients, const std::string& Attachment, const std::string& Body);
