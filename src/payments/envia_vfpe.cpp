/*
 * Sends the card payments of CFe and NFCe documents to the validator through ISat and stores the
 * payment ids it returns. AbrirDocumentos lists documents that still have card accounts with a
 * NULL IdFila, and Grupos gathers such accounts into payments. TransmitirTodos takes the documents
 * through sending, fiscal answer and GravarEnvio; MontarLinha, ResponderLinhas and GravarLinhas do
 * the corresponding work for lines that the caller holds. IdFila is the shared state: once it is
 * filled, the account drops out of both queries.
 */
#include "payments/envia_vfpe.h"

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/value_helpers.h"
#include "database/sat_service.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/text.h"
#include "sat/sat.h"
#include "sat/sat_config.h"

namespace vfpe {

// The ready-made text wins over the list. Without it, ids 4 and 9 give "4, 9", and no ids give
// "-1", which keeps an IN (...) valid SQL.
std::string TFormaPgtoDto::GetIdContas() const {
  if (!sContas.empty()) return sContas;
  std::string ids;
  for (int64_t id : Contas) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return ids.empty() ? "-1" : ids;
}

// With several lines of the same code the first in list order is returned, and it still belongs to
// the list.
TFormaPgtoDto* TListaFormaPgto::Find(const std::string& aCodTipoPg) const {
  for (TFormaPgtoDto* linha : *this)
    if (linha->CodTipoPg == aCodTipoPg) return linha;
  return nullptr;
}

}  // namespace vfpe

namespace {

// The card payment codes of tipo_pg.tPag: credit, debit, food, meal, gift and fuel vouchers.
constexpr const char* kCartoes = "(3, 4, 10, 11, 12, 13)";

// The comma added to the text closes the last number, so "12,15" gives 12 and 15. Empty items give
// nothing and other characters are dropped without ending a number: "1 2,3" gives 12 and 3. A
// number too large for int64 makes std::stoll throw.
std::vector<int64_t> IdsDoTexto(const std::string& texto) {
  std::vector<int64_t> ids;
  std::string numero;
  for (char c : texto + ",") {
    if (c >= '0' && c <= '9') {
      numero += c;
    } else if (c == ',') {
      if (!numero.empty()) ids.push_back(std::stoll(numero));
      numero.clear();
    }
  }
  return ids;
}

// "… WHERE idConta IN (:c0, :c1, …)" markers for that many ids.
std::string MarcadoresContas(size_t quantos) {
  // Three ids give ":c0, :c1, :c2". None gives an empty text, and IN () is not valid SQL, so both
  // callers check for an empty list first.
  std::string m;
  for (size_t i = 0; i < quantos; ++i) m += (i ? ", :c" : ":c") + std::to_string(i);
  return m;
}

// The names must match those of MarcadoresContas, and the list must be the one whose size was
// passed there, or markers stay unbound.
void LigarContas(db::TQuery& q, const std::vector<int64_t>& ids) {
  for (size_t i = 0; i < ids.size(); ++i) q.ParamByName(Concat("c", std::to_string(i))) = Variant(ids[i]);
}

}  // namespace

// EXISTS keeps a document with several card accounts to one row, where a join would repeat it. A
// NULL hrEmissao counts as midnight when compared with the period, whose two ends are included.
// Documentos looks up Número, Chave and idMovimentacao by these names, so renaming one means
// changing both.
std::string TEnviaVFPeBlo::SQLDocumentos() {
  return std::string(
             "SELECT\n"
             "  m.dtEmissao AS `Dt Emissão`,\n"
             "  m.hrEmissao AS `Hr Emissão`,\n"
             "  m.numNF AS `Número`,\n"
             "  m.totalLiquido AS Valor,\n"
             "  m.chaveNFe AS Chave,\n"
             "  CONCAT(IFNULL(m.idPessoa, 0), ' - ', IFNULL(m.nomePessoa, '')) AS Cliente,\n"
             "  m.idMovimentacao\n"
             "FROM movimentacao m\n"
             "WHERE m.stMov = 'E'\n"
             "  AND m.tpNota IN ('CFe', 'NFCe')\n"
             "  AND TIMESTAMP(m.dtEmissao, IFNULL(m.hrEmissao, '00:00:00')) BETWEEN :inicio AND :fim\n"
             "  AND (:todos = 1 OR m.idPessoa = :idPessoa)\n"
             "  AND EXISTS (SELECT 1 FROM contas c INNER JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
             "              WHERE c.idOrigem = m.idMovimentacao AND c.tpOrigem = 'MOV' AND c.tipo = 'C'\n"
             "                AND c.IdFila IS NULL AND t.tPag IN ") +
         kCartoes +
         ")\n"
         "ORDER BY m.dtEmissao, m.hrEmissao, m.idMovimentacao";
}

void TEnviaVFPeBlo::AbrirDocumentos(db::TQueryDataSet& q, TDateTime inicio, TDateTime fim, int32_t idPessoa) {
  q.Close();
  q.SetSQLText(SQLDocumentos());
  q.ParamByName("inicio") = Variant::DateTime(inicio);
  q.ParamByName("fim") = Variant::DateTime(fim);
  q.ParamByName("todos") = Variant(int32_t{idPessoa > 0 ? 0 : 1});
  q.ParamByName("idPessoa") = Variant(int32_t{idPessoa});
  q.Open();
  // Only hidden from display: Documentos still needs the column to identify each document.
  if (db::TDataField* id = q.FindField("idMovimentacao")) id->Visible = false;
}

std::vector<TDocumentoVFPe> TEnviaVFPeBlo::Documentos(db::TQueryDataSet& q) {
  std::vector<TDocumentoVFPe> docs;
  // A dataset that is not open gives an empty list instead of an error. Records are numbered from
  // 1.
  if (!q.Active()) return docs;
  const int id = q.FieldIndex("idMovimentacao"), numero = q.FieldIndex("Número"), chave = q.FieldIndex("Chave");
  for (int r = 1; r <= q.RecordCount(); ++r)
    docs.push_back({q.RowValue(r, id).AsInt64(), q.RowValue(r, numero).AsString(), q.RowValue(r, chave).AsString()});
  return docs;
}

// One row stands for one payment: the accounts of a document that share payment type, instalment
// count and NSU. Two instalments of 50.00, accounts 7 and 8, come out as Valor 100.00, Parcela 1
// and IdContas "7,8". The remaining columns take MAX because they are outside the GROUP BY.
// Accounts with a NULL NSU fall into one group per type and count.
std::string TEnviaVFPeBlo::SQLGrupos(bool lote) {
  std::string sql = std::string(
                        "SELECT\n"
                        "  c.codTipoPg AS `Cód. PG`,\n"
                        "  MAX(t.descricao) AS `Descrição`,\n"
                        "  MIN(c.parcela) AS Parcela,\n"
                        "  c.qtdeParcelas AS `Qtde. Parcelas`,\n"
                        "  SUM(c.valor) AS Valor,\n"
                        "  c.NumeroControle AS NSU,\n"
                        "  MAX(c.DonoCartao) AS `Dono Cartão`,\n"
                        "  MAX(c.idMaquineta) AS idMaquineta,\n"
                        "  MAX(c.CodigoBandeira) AS CodigoBandeira,\n"
                        "  MAX(c.NumeroAutorizacaoRede) AS NumeroAutorizacaoRede,\n"
                        "  MAX(c.BinCartao) AS BinCartao,\n"
                        "  MAX(c.DataExpiracao) AS DataExpiracao,\n"
                        "  MAX(c.InstituicaoFinanceira) AS InstituicaoFinanceira,\n"
                        "  MAX(c.UltimosQuatroDigitos) AS UltimosQuatroDigitos,\n"
                        "  GROUP_CONCAT(c.idConta ORDER BY c.idConta SEPARATOR ',') AS IdContas,\n"
                        "  MAX(t.tPag) AS tPag\n"
                        "FROM contas c\n"
                        "INNER JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
                        "WHERE c.idOrigem = :idMovimentacao\n"
                        "  AND c.tpOrigem = 'MOV'\n"
                        "  AND c.tipo = 'C'\n"
                        "  AND c.IdFila IS NULL\n"
                        "  AND t.tPag IN ") +
                    kCartoes +
                    "\n"
                    "GROUP BY c.codTipoPg, c.qtdeParcelas, c.NumeroControle\n";
  // A batch sends the NSU and the authorisation number as stored, so it takes only groups where
  // both have at least two characters; NULL counts as empty. The leading HAVING must stay between
  // GROUP BY and ORDER BY.
  if (lote)
    sql += "HAVING CHAR_LENGTH(IFNULL(NSU, '')) > 1\n"
           "   AND CHAR_LENGTH(IFNULL(NumeroAutorizacaoRede, '')) > 1\n";
  return sql + "ORDER BY MIN(c.idConta)";
}

TGrupoPagamentoVFPe TEnviaVFPeBlo::LerGrupo(const db::TQueryDataSet& q) {
  // Reads from the row the dataset stands on, so the caller positions it first. The column names
  // are the aliases of SQLGrupos and have to change with them.
  auto v = [&q](const char* campo) -> const Variant& { return q.CurrentValue(q.FieldIndex(campo)); };
  // NULL becomes an empty text here, and 0 in the integer reader below, so the group has no
  // separate mark for a missing value.
  auto texto = [&v](const char* campo) { return v(campo).IsNull() ? std::string() : v(campo).AsString(); };
  auto inteiro = [&v](const char* campo) { return v(campo).IsNull() ? int32_t{0} : v(campo).AsInteger(); };
  TGrupoPagamentoVFPe g;
  g.CodTipoPg = texto("Cód. PG");
  g.Descricao = texto("Descrição");
  g.Parcela = inteiro("Parcela");
  g.QtdeParcelas = inteiro("Qtde. Parcelas");
  g.Valor = v("Valor").IsNull() ? Currency(0) : v("Valor").AsCurrency();
  g.NSU = texto("NSU");
  g.DonoCartao = texto("Dono Cartão");
  g.IdMaquineta = inteiro("idMaquineta");
  g.CodigoBandeira = inteiro("CodigoBandeira");
  g.NumeroAutorizacaoRede = texto("NumeroAutorizacaoRede");
  g.BinCartao = texto("BinCartao");
  g.DataExpiracao = texto("DataExpiracao");
  g.InstituicaoFinanceira = texto("InstituicaoFinanceira");
  g.UltimosQuatroDigitos = texto("UltimosQuatroDigitos");
  g.TextoIdContas = texto("IdContas");
  // Both forms are kept: the text goes on to sContas, and the parsed ids are bound one by one in
  // the updates.
  g.IdContas = IdsDoTexto(g.TextoIdContas);
  g.TPag = texto("tPag");
  return g;
}

std::vector<TGrupoPagamentoVFPe> TEnviaVFPeBlo::Grupos(int64_t idMovimentacao, bool lote) {
  db::TQueryDataSet q(fConector, "qGruposVFPe");
  q.SetSQLText(SQLGrupos(lote));
  q.ParamByName("idMovimentacao") = Variant(idMovimentacao);
  q.Open();
  std::vector<TGrupoPagamentoVFPe> grupos;
  for (int r = 1; r <= q.RecordCount(); ++r) {
    // LerGrupo reads the current row, so the cursor has to move before each call.
    q.SetRecNo(r);
    grupos.push_back(LerGrupo(q));
  }
  return grupos;
}

// An empty text means that the configuration passed; otherwise the first missing item is reported.
std::string TEnviaVFPeBlo::ConferirSAT() {
  TSatConfig& sat = TConfigSATBlo::GetInstance().Sat();
  if (sat.EquipamentoSAT() <= 0) return "Selecione o equipamento SAT em configurações";
  if (Trim(sat.ChaveAcessoValidador()).empty()) return "Informe a Chave de Acesso do Validador nas Configurações";
  return {};
}

std::unique_ptr<vfpe::TFormaPgtoDto> TEnviaVFPeBlo::MontarLinha(const TGrupoPagamentoVFPe& grupo, bool tefAtivo,
                                                               std::string& recusa) {
  // Cleared first so that text left from an earlier call is not taken for a refusal. It is filled
  // again only on the path that returns nullptr.
  recusa.clear();
  auto linha = std::make_unique<vfpe::TFormaPgtoDto>();
  linha->Valor = grupo.Valor;
  linha->QtdeParcelas = grupo.QtdeParcelas;
  linha->CodTipoPg = grupo.CodTipoPg;
  linha->Descricao = grupo.Descricao;
  const int32_t tPag = THelperString::ToIntegerDef(Trim(grupo.TPag));
  // Only 1 to 99 is cast to the enumeration: 3 stays 3, while 0 or 120 becomes 1.
  linha->fTipoNFCe = static_cast<TTipoNFCe>(tPag > 0 && tPag <= 99 ? tPag : 1);
  linha->NumeroControle = grupo.NSU;
  linha->IdMaquineta = grupo.IdMaquineta;
  linha->NumeroAutorizacaoRede = grupo.NumeroAutorizacaoRede;
  linha->BinCartao = grupo.BinCartao;
  linha->DonoCartao = grupo.DonoCartao;
  linha->DataExpiracao = grupo.DataExpiracao;
  linha->InstituicaoFinanceira = grupo.InstituicaoFinanceira;
  linha->UltimosQuatroDigitos = grupo.UltimosQuatroDigitos;
  // The machine stored on the accounts comes first and the configured TEF machine is the fallback.
  // If neither is above 0, the line is refused only with TEF active; otherwise it keeps that id.
  if (linha->IdMaquineta <= 0)
    linha->IdMaquineta = GetConfig("TEF", "IdMaquinetaTef", Variant(int32_t{0}), fConector).AsInteger();
  if (tefAtivo && linha->IdMaquineta <= 0) {
    recusa = "Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF";
    return nullptr;
  }
  // GetIdContas prefers the text, while GravarLinhas updates by the list, so the two must name the
  // same accounts.
  linha->sContas = grupo.TextoIdContas;
  linha->Contas = grupo.IdContas;
  return linha;
}

TRequisicaoVFPe TEnviaVFPeBlo::RequisicaoTEF(std::string& recusa) {
  TRequisicaoVFPe req;
  req.TEF = true;
  req.ChaveRequisicao = GetConfig("TEF", "ChaveRequisicao", Variant(std::string()), fConector).AsString();
  req.Serial = "TEF";
  req.CodigoEstabelecimento = GetConfig("TEF", "CodigoLoja", Variant(std::string("00000000")), fConector).AsString();
  req.IdMaquineta = GetConfig("TEF", "IdMaquinetaTef", Variant(int32_t{0}), fConector).AsInteger();
  recusa.clear();
  // The key is checked before the establishment code, so one message comes back at a time. The
  // request is returned even when refused: the caller has to test recusa before using it.
  if (Trim(req.ChaveRequisicao).empty()) recusa = "Informe a Chave Requisição nas Configurações";
  else if (Trim(req.CodigoEstabelecimento).empty()) recusa = "Informe o Código do Estabelecimento nas Configurações";
  return req;
}

// Checks what the request got from the machine's record, in the order key, establishment code,
// serial. Blanks alone count as missing, and an empty result means that it may be sent.
std::string TEnviaVFPeBlo::ConferirRequisicaoPOS(const TRequisicaoVFPe& req) {
  if (Trim(req.ChaveRequisicao).empty()) return "Informe a Chave Requisição no cadastro da Maquineta POS";
  if (Trim(req.CodigoEstabelecimento).empty())
    return "Informe o Código do Estabelecimento no cadastro da Maquineta POS";
  if (Trim(req.Serial).empty()) return "Informe o Serial do POS no cadastro da Maquineta POS";
  return {};
}

bool TEnviaVFPeBlo::ResponderLinhas(ISat& sat, const vfpe::TListaFormaPgto& linhas, const TDocumentoVFPe& doc,
                                    const std::string& titulo) {
  bool aceitas = true;
  for (const vfpe::TFormaPgtoDto* linha : linhas) {
    // A line without a value or without a payment id has no sent payment to answer for, so it does
    // not affect the result.
    if (linha->Valor == Currency(0) || linha->IdPagamento.empty()) continue;
    std::string retorno;
    if (!sat.RespostaFiscal(linha->IdPagamento, doc.Chave, linha->NumeroControle, linha->NumeroAutorizacaoRede,
                            std::to_string(linha->IdBandeira), linha->InstituicaoFinanceira, "", doc.Numero,
                            retorno)) {
      // A refusal is shown and the loop goes on, so the other lines still get their answer; one
      // refusal is enough for the method to return false.
      Mensagem(retorno, titulo, MB_ICONERROR);
      aceitas = false;
    }
  }
  return aceitas;
}

void TEnviaVFPeBlo::GravarLinhas(const vfpe::TListaFormaPgto& linhas) {
  for (const vfpe::TFormaPgtoDto* linha : linhas) {
    if (linha->Contas.empty()) continue;  // matches nothing, as "-1" would
    db::TQuery q(fConector,
                 "UPDATE contas SET IdFila = :IdFila, NumeroControle = :NumeroControle, idMaquineta = :idMaquineta, "
                 "CodigoBandeira = :CodigoBandeira, NumeroAutorizacaoRede = :NumeroAutorizacaoRede, "
                 "BinCartao = :BinCartao, DonoCartao = :DonoCartao, DataExpiracao = :DataExpiracao, "
                 "InstituicaoFinanceira = :InstituicaoFinanceira, UltimosQuatroDigitos = :UltimosQuatroDigitos "
                 "WHERE idConta IN (" +
                     MarcadoresContas(linha->Contas.size()) + ")");
    // The accounts of a line all receive the same values. IdFila takes the payment id, which
    // removes them from the lists of documents and groups.
    q.ParamByName("IdFila") = Variant(linha->IdPagamento);
    q.ParamByName("NumeroControle") = Variant(linha->NumeroControle);
    q.ParamByName("idMaquineta") = Variant(linha->IdMaquineta);
    q.ParamByName("CodigoBandeira") = Variant(linha->IdBandeira);
    q.ParamByName("NumeroAutorizacaoRede") = Variant(linha->NumeroAutorizacaoRede);
    q.ParamByName("BinCartao") = Variant(linha->BinCartao);
    q.ParamByName("DonoCartao") = Variant(linha->DonoCartao);
    q.ParamByName("DataExpiracao") = Variant(linha->DataExpiracao);
    q.ParamByName("InstituicaoFinanceira") = Variant(linha->InstituicaoFinanceira);
    q.ParamByName("UltimosQuatroDigitos") = Variant(linha->UltimosQuatroDigitos);
    LigarContas(q, linha->Contas);
    q.ExecSQL();
  }
  // One commit covers all the lines; an update that throws leaves the method before reaching it.
  fConector.Commit();
}

// Narrower than GravarLinhas: the batch sends the card data already on the accounts, so only the
// payment id and the machine are new. The commit is made per payment, so payments recorded earlier
// in a batch stay recorded when a later one fails.
void TEnviaVFPeBlo::GravarEnvio(const TGrupoPagamentoVFPe& grupo, const std::string& idPagamento,
                                int32_t idMaquineta) {
  if (!grupo.IdContas.empty()) {
    db::TQuery q(fConector, "UPDATE contas SET IdFila = :IdFila, idMaquineta = :idMaquineta WHERE idConta IN (" +
                                MarcadoresContas(grupo.IdContas.size()) + ")");
    q.ParamByName("IdFila") = Variant(idPagamento);
    q.ParamByName("idMaquineta") = Variant(idMaquineta);
    LigarContas(q, grupo.IdContas);
    q.ExecSQL();
  }
  fConector.Commit();
}

// Returns how many payments were sent, not how many were fully answered. If the third document
// fails to send, the result is 2; if it is sent but its fiscal answer is refused, the result is 3.
// Either failure closes the progress window, shows the message and ends the batch.
int TEnviaVFPeBlo::TransmitirTodos(ISat& sat, const std::vector<TDocumentoVFPe>& documentos,
                                   const TRequisicaoVFPe& req, const std::string& titulo) {
  MostrarProgresso(titulo, "Iniciando Transmissão", "...", static_cast<int>(documentos.size()));
  Sleep(1000);
  int enviados = 0;
  for (const TDocumentoVFPe& doc : documentos) {
    const std::vector<TGrupoPagamentoVFPe> grupos = Grupos(doc.IdMovimentacao, true);
    // The batch filter can leave a listed document without groups. It still advances the progress,
    // whose total counts documents, but is not counted as sent.
    if (grupos.empty()) {
      AvancarProgresso(0);
      Sleep(1000);
      continue;
    }
    // The groups come ordered by their lowest idConta, so this is the one holding the document's
    // earliest account.
    const TGrupoPagamentoVFPe& g = grupos.front();
    MostrarProgresso(titulo, "Transmissão NSU: " + g.NSU, "Recebendo Id. Pagamento",
                     static_cast<int>(documentos.size()));
    std::string retorno;
    const double valor = g.Valor.ToDouble();
    const bool enviado = sat.EnviarPagamento(Utf8ToWin1252(req.ChaveRequisicao, TUnmappable::Replace),
                                             Utf8ToWin1252(req.Serial, TUnmappable::Replace),
                                             Utf8ToWin1252(req.CodigoEstabelecimento, TUnmappable::Replace), valor,
                                             valor, retorno);
    // Success needs both the returned flag and this exact sentence in the reply; true with any
    // other text stops the batch. Nothing has been written for this document yet, so its accounts
    // keep a NULL IdFila.
    if (!enviado || retorno.find("Pagamento enviado com sucesso") == std::string::npos) {
      FecharProgresso();
      Mensagem("Erro ao enviar pagamento: " + retorno, titulo, MB_ICONERROR);
      return enviados;
    }
    MostrarProgresso(titulo, "Transmissão NSU: " + g.NSU, "Enviando Resposta Fiscal",
                     static_cast<int>(documentos.size()));
    // The id comes from the response that sat holds, so it is read right after the send and before
    // the next call on sat.
    const std::string idPagamento = sat.GetRespVPFE().IdPagamento;
    std::string retornoFiscal;
    // With TEF the institution stored on the accounts is sent; otherwise it is the acquirer given
    // in the request.
    const bool respondido =
        sat.RespostaFiscal(idPagamento, doc.Chave, g.NSU, g.NumeroAutorizacaoRede, std::to_string(g.CodigoBandeira),
                           req.TEF ? g.InstituicaoFinanceira : req.Adquirente, "", doc.Numero, retornoFiscal);
    // The payment reached the validator: its id is kept even when the fiscal answer is refused, so that it is
    // never sent twice.
    GravarEnvio(g, idPagamento, req.IdMaquineta);
    ++enviados;
    if (!respondido) {
      FecharProgresso();
      Mensagem(retornoFiscal, titulo, MB_ICONERROR);
      return enviados;
    }
    AvancarProgresso(0);
    Sleep(1000);
  }
  // Reached only when no document failed, and also when every one was skipped or the list was
  // empty; the result is then 0.
  MostrarProgresso(titulo, "Envio concluído com Sucesso!", "", static_cast<int>(documentos.size()));
  Sleep(1000);
  FecharProgresso();
  return enviados;
}
