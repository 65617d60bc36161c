#pragma once
// The main window's work that needs no window: the company record, the settings steps of the start-up timer,
// the daily inbound-notes check, the support-chat address, the SAT texts and the
// name of the dump on exit. The window calls these; tests call them on a real database.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "database/data_module.h"
#include "database/email_settings.h"
#include "database/sql_helpers.h"
#include "platform/access/notices.h"
#include "platform/db/connection.h"
#include "platform/db/query_dataset.h"
#include "platform/rtl/datetime.h"

// Fills the company record from the first row of the company query (ordered by razaoSocial), the CNPJ
// without punctuation; the query is opened here and closed again on every way out. No row: an empty record.
void CarregarEmpresa(db::TQueryDataSet& zqEmpresa, TEmpresa& empresa);
// Stores the CSC of every company row protected (crypto::ProtegerSegredo); the record's CSC keeps the stored
// text, opened where the QR code is signed, so older plain values still read as they are. Commits.
void GravarCSCEmpresa(db::TConnection& conexao, const std::string& csc);

// The contingency scheduled for the SEFAZ maintenance of 22/09/2020 in Ceará: entered on that day, left on
// any later start. Other states change nothing.
void ContingenciaAgendada(db::TConnection& conexao, const std::string& uf, TDateTime agora);

// A stored NF-e emitter 1 (the external program) becomes 0 for this run, uncommitted.
void AjustarEmissorNFe(db::TConnection& conexao);

// True when the monthly SPED reminder is due: from the 3rd of the month, when the company delivers SPED files
// and the last file is not of this month.
bool LembreteSPEDDevido(db::TConnection& conexao, TDateTime hoje);

// The daily inbound-notes check: runs verificar when it has not run today, the company's Enviadas and Retorno
// folders and the schema folder exist and a certificate is configured; then stores today in VERIFICACAONFE
// and commits when verificar answered that the check completed. True then; false when it did not run or did not
// complete (the next login of the day tries again). Its errors reach the caller with the date unchanged.
bool VerificacaoNotasDoDia(db::TConnection& conexao, const TEmpresa& empresa, TDateTime hoje,
                           const std::function<bool()>& verificar);

// A failed approximate-tax refresh: the error goes to the error log, and at most once a day (InfoGeral/
// IBPTaxAviso holds the day of the last notice, committed) to a notice that does not hold the program.
void AvisarFalhaIBPTax(db::TConnection& conexao, const std::string& erro, TDateTime hoje);

// The reference tables the record windows pick from (cities, NCM, CEST, countries), which velmora-base-sistema
// loads: the names of those left empty (the cities count without the first start's EXTERIOR row).
std::vector<std::string> TabelasDeReferenciaVazias(db::TConnection& conexao);
// A notice that does not hold the program, naming the empty reference tables and how to load them; none when
// every one holds rows.
void AvisarTabelasDeReferencia(db::TConnection& conexao);

// Percent-encodes every byte outside the unreserved characters of a URL.
std::string CodificarParaUrl(const std::string& texto);
// The click-to-chat address of the support: stores numeroFornecedor in InfoGeral/WhatsApp first when the
// setting is 0 (uncommitted), and inserts the first company's name and CNPJ percent-encoded.
std::string EnderecoChatSuporte(db::TConnection& conexao, const std::string& numeroFornecedor);

// The lines of the operational-status box, joined with line breaks.
std::string TextoStatusOperacional(const TSatStatus& status);
// "08000 message": the return code filled with zeros to five digits, a blank and the message.
std::string LinhaResposta(const TResposta& resposta);

