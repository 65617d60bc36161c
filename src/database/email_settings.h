#pragma once
// The program's mail server, as the "Email" section of the settings table holds it: for the access layer's
// notices and the fiscal documents' mail.
#include "platform/access/notices.h"
#include "platform/db/connection.h"

// The sender address a missing row reads as (an installation default).
inline constexpr const char* kEmailRemetentePadrao = "remetente@exemplo.com.br";
// The "Email" settings; the password is never logged or shown. Raises "Email" + the message.
access_control::TMailSettings LerConfiguracaoEmail(db::TConnection& conexao);
