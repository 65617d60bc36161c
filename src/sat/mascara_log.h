#pragma once
// The one masking of the SAT stack's log lines and backup copies: the activation codes, the validator key, the
// network and proxy passwords and the card data never reach them in clear. The documents sent keep the values.
#include <string>

#include "platform/rtl/datetime.h"

// The text with every value of those fields replaced by as many asterisks as it has characters: the Valor of
// a command parameter named codigoDeAtivacao, novoCodigo, confNovoCodigo, chaveAcessoValidador,
// ChaveRequisicao, Bin, DonoCartao, DataExpiracao or UltimosQuatroDigitos (any case); the elements codigo, senha and proxy_senha of
// the network document; the elements of those parameter names, as the validator's answers carry them. Tags may stand raw or
// entity-escaped.
std::string MascararDadosSigilosos(const std::string& texto);

// The time stamp that opens every line of the SAT stack's log files: "dd/mm/yy hh:nn:ss:zzz".
std::string CarimboLog(TDateTime agora);
