/*
 * Checks a movement's header before it is saved and stops at the first problem, showing its
 * message and recording a check number, the control for the focus and a tab. The window's choices
 * are first written into the header dataset, because most later checks read the fields and not the
 * choices. Fixed groups follow: import and export data, header, party, transport, key, dates and
 * referenced notes. The dataset is left in edit and is not posted here, whether the checks pass or
 * fail.
 */
#include "movements/validar_movimentacao.h"

#include <charconv>
#include <cmath>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "entities/instante_saida.h"
#include "entities/valida_chave_nfe.h"
#include "platform/db/query.h"
#include "platform/rtl/calendar_month.h"
#include "platform/rtl/text.h"
#include "platform/rtl/utf8_text.h"

namespace movimentacao_nfe {

std::string LegendaPessoa(const std::string& modo) { return modo == "E" ? "Remetente" : "Destinatário"; }

std::string LegendaDataMovimentacao(const std::string& modo) { return modo == "E" ? "Dt. Entrada" : "Dt. Saída"; }

namespace {

using namespace controles;

// The house number as an integer; -1 when it is anything else.
int NumeroCasa(const std::string& texto) {
  const std::string t = Trim(texto);
  int valor = -1;
  const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  // The whole text must be consumed: "12" gives 12, while "12A" stops at the A and gives -1. An
  // empty text or a number too large for int gives -1 as well.
  return erro == std::errc() && fim == t.data() + t.size() && !t.empty() ? valor : -1;
}

// Serves a single call: it holds references to the caller's dataset, choices and failure record,
// which must outlive it.
class TValidacao {
 public:
  TValidacao(db::TQueryDataSet& mov, const TEscolhasCabecalho& e, TFalhaValidacao& falha)
      : fMov(mov), fEscolhas(e), fFalha(falha) {}

  bool Executar();

 private:
  std::string Texto(const char* campo) { return fMov.FieldByName(campo).AsString(); }
  bool Vazio(const char* campo) { return Texto(campo).empty(); }
  // An empty value is stored as NULL instead of an empty string.
  void Gravar(const char* campo, const std::string& valor) {
    if (valor.empty()) fMov.FieldByName(campo).Clear();
    else fMov.FieldByName(campo) = Variant(valor);
  }
  // Shows the message and records where the focus goes; always false.
  bool Falhar(int verificacao, const std::string& mensagem, int flag, const char* controle = "",
              const char* aba = "") {
    Mensagem(mensagem, fEscolhas.Titulo, flag);
    fFalha = {verificacao, controle, aba};
    return false;
  }
  // True when the operator goes on.
  bool Perguntar(int verificacao, const std::string& mensagem, const char* controle) {
    // Anything but an explicit No counts as consent.
    if (Mensagem(mensagem, fEscolhas.Titulo, MB_ICONQUESTION + MB_YESNO) != IDNO) return true;
    fFalha = {verificacao, controle, ""};
    return false;
  }
  // An unsaved movement gives 0 and not NULL: in the duplicate queries idMovimentacao <> NULL
  // would match no row, and repeated keys or numbers would go unnoticed.
  int64_t IdProprio() {
    db::TDataField& id = fMov.FieldByName("idMovimentacao");
    return id.IsNull() ? 0 : id.AsLargeInt();
  }
  bool ChaveRepetida();
  bool NumeroRepetido();
  void Preparar();
  bool Importacao();
  bool Exportacao();
  void Volumes();
  bool Cabecalho();
  bool Pessoa();
  bool Transporte();
  bool Chave();
  bool Datas();

  db::TQueryDataSet& fMov;
  const TEscolhasCabecalho& fEscolhas;
  TFalhaValidacao& fFalha;
  // The direction of the open list, copied once from the global. The record's own direction is
  // modoMov, and the checks below use one or the other, so they are not interchangeable.
  const std::string fModo = TipoListaMovimentacao;
};

// Brings the window's choices into the header before anything is checked. The choices overwrite
// the fields even when empty, which clears them and lets the later checks report them; operator
// and uuId are only filled when missing.
void TValidacao::Preparar() {
  if (!fMov.Editing()) fMov.Edit();
  if (Vazio("idOperador") && !IdOperador.empty()) Gravar("idOperador", IdOperador);
  if (Vazio("uuId")) Gravar("uuId", GetUUID(fMov.Connection()));
  Gravar("idNatOp", ExtrairCodigo(fEscolhas.Natureza));
  Gravar("natOp", ExtrairDescricao(fEscolhas.Natureza, 0));
  Gravar("docProprio", fEscolhas.DocProprio);
  Gravar("finNFe", fEscolhas.Finalidade);
  Gravar("stMov", fEscolhas.Situacao);
  Gravar("modFrete", fEscolhas.Frete);
  MarcarHoraEmissao(fMov);

  // The first nature chosen becomes the default of later movements of the direction.
  db::TConnection& conn = fMov.Connection();
  const bool entrada = fModo == "E";
  const char* chave = entrada ? "NatOpEnt" : "NatOpSai";
  // The fallbacks differ: a missing entry setting reads as empty and gets stored below, while a
  // missing exit setting reads as "0" and is left alone.
  const Variant lida = GetConfig("InfoGeral", chave, entrada ? Variant("") : Variant("0"), conn);
  if (lida.AsString().empty()) SetConfig("InfoGeral", chave, THelperString::GetCode(fEscolhas.Natureza), conn, false);
}

// The choices are written only when the import tab is in use; otherwise the fields keep their
// values. Whichever datum is missing, the failure is number 1 with the focus on the DI number.
bool TValidacao::Importacao() {
  if (!fEscolhas.AbaImportacao) return true;
  Gravar("UFDesemb", fEscolhas.UFDesemb);
  Gravar("tpViaTransp", fEscolhas.ViaTransp);
  Gravar("tpIntermedio", fEscolhas.Intermedio);
  if (Vazio("nDI") || Vazio("xLocDesemb") || Vazio("UFDesemb") || Vazio("tpViaTransp") || Vazio("tpIntermedio") ||
      fMov.FieldByName("dDI").IsNull())
    return Falhar(1, "Informe todos os dados da declaração de importação.", MB_ICONERROR, kNumeroDI, kAbaImportacao);
  return true;
}

bool TValidacao::Exportacao() {
  if (!fEscolhas.AbaExportacao) return true;
  // Has to precede the test, which reads the field and not the choice.
  Gravar("UFSaidaPais", fEscolhas.UFSaidaPais);
  if (Vazio("UFSaidaPais") || Vazio("xLocExporta"))
    return Falhar(2, "Informe todos os dados da Exportação.", MB_ICONERROR, kUFSaidaPais, kAbaExportacao);
  return true;
}

// Fills volume data for exits from the settings, without replacing a species or brand already
// typed. It must run before Transporte, which refuses empty volume fields.
void TValidacao::Volumes() {
  if (fModo != "S") return;
  db::TConnection& conn = fMov.Connection();
  if (Vazio("especieVolumes")) Gravar("especieVolumes", GetConfig("InfoGeral", "especie", "", conn).AsString());
  if (Vazio("marcaVolumes")) Gravar("marcaVolumes", GetConfig("InfoGeral", "marca", "", conn).AsString());
  // One of the two is enough, and the numbering becomes "1" whatever it held before.
  if (!Vazio("especieVolumes") || !Vazio("marcaVolumes")) Gravar("numeracaoVolumes", "1");
}

// Searches movements of both directions, leaving out the one being saved.
bool TValidacao::ChaveRepetida() {
  db::TQuery q(fMov.Connection(),
               "SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = :chave AND idMovimentacao <> :id");
  q.ParamByName("chave") = Variant(Texto("chaveNFe"));
  q.ParamByName("id") = Variant(IdProprio());
  q.Open();
  return q.Field(0).AsInt64() != 0;
}

// A repeat means the same party, species, series, AIDF and number on another entry. SQL equality
// is not true for NULL, so a movement with one of these fields NULL matches nothing.
bool TValidacao::NumeroRepetido() {
  db::TQuery q(fMov.Connection(),
               "SELECT COUNT(*) FROM movimentacao\n"
               "WHERE modoMov = 'E' AND idPessoa = :pessoa AND especie = :especie AND serie = :serie AND aidf = :aidf\n"
               "  AND numNF = :numNF AND idMovimentacao <> :id");
  for (const char* campo : {"especie", "serie", "aidf", "numNF"}) q.ParamByName(campo) = fMov.FieldByName(campo).Value();
  q.ParamByName("pessoa") = fMov.FieldByName("idPessoa").Value();
  q.ParamByName("id") = Variant(IdProprio());
  q.Open();
  return q.Field(0).AsInt64() != 0;
}

bool TValidacao::Cabecalho() {
  // Concerns the company's own registration, so there is no control to send the focus to.
  if (!ValidarIE(DadosEmpresa.IE, DadosEmpresa.UF)) return Falhar(3, "IE do emitente Inválida.", MB_ICONERROR);
  if (Vazio("idNatOp")) return Falhar(4, "Selecione uma Natureza de Operação.", MB_ICONINFORMATION, kNatureza);
  if (Vazio("docProprio"))
    return Falhar(5, "Informe se é um documento próprio ou não.", MB_ICONINFORMATION, kDocProprio);
  if (Vazio("idAidf")) return Falhar(6, "Selecione a AIDF.", MB_ICONINFORMATION, kAidf);
  const bool entrada = Texto("modoMov") == "E";
  if (entrada && Vazio("serie")) return Falhar(7, "Informe a série.", MB_ICONINFORMATION, kSerie);
  if (Vazio("finNFe")) return Falhar(8, "Informe a finalidade da nota.", MB_ICONINFORMATION, kFinalidade);
  // Only an NF-e received from someone else must bring its key. The checks go from cheap to
  // costly: presence, length, structure, and last the database search.
  if (entrada && UpperCase(Texto("especie")) == "NFE" && Texto("docProprio") == "N") {
    const std::string chave = Texto("chaveNFe");
    if (chave.empty()) return Falhar(9, "Informe a chave da NFe.", MB_ICONINFORMATION, kChave);
    // Counts characters, not bytes.
    if (Utf8Length(chave) != 44)
      return Falhar(10, "A chave da NFe deve possuir exatamente 44 caracteres..", MB_ICONINFORMATION, kChave);
    // A malformed key would be stored by the first item's post right after this check.
    if (const TReturnBoolean r = TValidaChaveNFe(chave).GetResultado(); !r.Value)
      return Falhar(10, r.Mensage, MB_ICONINFORMATION, kChave);
    if (ChaveRepetida()) return Falhar(11, "A chave da NFe esta repetida.", MB_ICONINFORMATION, kChave);
  }
  if (Vazio("modFrete")) return Falhar(12, "Selecione a modalidade do frete.", MB_ICONINFORMATION, kFrete);
  return true;
}

bool TValidacao::Pessoa() {
  if (Vazio("idPessoa")) return Falhar(13, "Selecione Remetente/Destinatario.", MB_ICONINFORMATION, kNome);
  // This return also skips the address, CEP and e-mail checks further down.
  if (Texto("codcidade") == "9999999") return true;  // a foreign party has no Brazilian documents
  const std::string doc = Texto("cpfCnpj");
  // The result picks the path: with a valid CNPJ the state registration is checked, otherwise the
  // document must be a valid CPF. A mistyped CNPJ therefore ends at check 15.
  const bool cnpj = ValidarCNPJ(doc);
  if (cnpj && !ValidarIE(Texto("rgIe"), Texto("uf")))
    return Falhar(14, "IE do Remetente/Destinatario Inválida.", MB_ICONERROR);
  if (!cnpj && !ValidarCPF(doc)) return Falhar(15, "CPF/CNPJ do Remetente/Destinatario Inválido.", MB_ICONERROR);
  if (!ValidarSuframa(Texto("suframa")))
    return Falhar(16, "Suframa do Remetente/Destinatario Inválido.", MB_ICONINFORMATION);
  if (Vazio("cep")) return Falhar(17, "Informe o CEP Remetente/Destinatario.", MB_ICONINFORMATION, kCep);
  if (Vazio("bairro")) return Falhar(18, "Informe o bairro.", MB_ICONINFORMATION, kBairro);
  if (Vazio("logradouro")) return Falhar(19, "Informe o logradouro.", MB_ICONINFORMATION, kLogradouro);
  if (Vazio("numero")) return Falhar(20, "Informe o número.", MB_ICONINFORMATION, kNumero);
  // -1 stands for "not a number", so a typed -1 is refused too.
  if (NumeroCasa(Texto("numero")) == -1)
    return Falhar(21, "O campo número NÃO deve conter letras.", MB_ICONINFORMATION, kNumero);
  if (!ValidarEmail(Texto("emial"), true)) return Falhar(22, "Email inválido.", MB_ICONINFORMATION, kEmail);
  // Punctuation is removed first, so a CEP typed with a hyphen is judged by its digits.
  if (!ValidarCEP(SomenteNumeros(Texto("cep")))) return Falhar(23, "CEP inválido.", MB_ICONINFORMATION, kCep);
  return true;
}

// Carrier and volumes are separate demands. Codes "0", "1" and "2" require the carrier's document;
// any code other than empty or "9" requires the volume data, so "3" skips the first and still
// meets the second.
bool TValidacao::Transporte() {
  const std::string frete = fEscolhas.Frete;
  if ((frete == "0" || frete == "1" || frete == "2") && Vazio("cpfCnpjTransportador"))
    return Falhar(24, "Informe o CPF/CNPJ do transportador.", MB_ICONINFORMATION, kCpfCnpjTransp);
  if (frete.empty() || frete == "9") return true;
  const struct {
    const char* campo;
    const char* mensagem;
    const char* controle;
  } volumes[] = {
      {"qtdeVolumes", "Informe a quantidade de volumes.", kQtdeVolumes},
      {"especieVolumes", "Informe a espécie do(s) volume(s).", kEspecieVolumes},
      {"marcaVolumes", "Informe a marca do(s) volume(s).", kMarcaVolumes},
      {"numeracaoVolumes", "Informe a numeração do(s) volume(s).", kNumeracaoVolumes},
      {"pesoB", "Informe peso bruto.", kPesoB},
      {"pesoL", "Informe peso liquido.", kPesoL},
  };
  // The row order fixes the check numbers, from 25 for the quantity to 30 for the net weight.
  // Another row would run into 31, which Chave uses.
  int verificacao = 25;
  for (const auto& v : volumes) {
    if (Vazio(v.campo)) return Falhar(verificacao, v.mensagem, MB_ICONINFORMATION, v.controle);
    ++verificacao;
  }
  return true;
}

bool TValidacao::Chave() {
  const bool entrada = Texto("modoMov") == "E";
  // The number is typed by hand on these entries, so it must be present and not repeated for the
  // party.
  if (entrada && Texto("docProprio") == "N") {
    if (Vazio("numNF")) return Falhar(31, "Informe o número da NF.", MB_ICONINFORMATION, kNumNF);
    if (NumeroRepetido()) return Falhar(32, "O número da nota fiscal está repetido.", MB_ICONINFORMATION, kNumNF);
  }
  // From here on, the typed header is compared with the data embedded in the access key, for
  // entries under an "NFE" AIDF that are not own documents.
  if (!(UpperCase(Texto("aidf")) == "NFE" && entrada && fEscolhas.DocProprio != "S")) return true;
  TValidaChaveNFe chave(Texto("chaveNFe"));
  // The party's document may have been typed with punctuation.
  if (SomenteNumeros(Texto("cpfCnpj")) != chave.Cnpj())
    return Falhar(33, "O CNPJ do " + LegendaPessoa(fModo) + " não confere com a Chave da NFe.", MB_ICONINFORMATION,
                  kNome);
  if (UpperCase(Texto("especie")) != "NFE")
    return Falhar(34, "A espécie não confere com a Chave da NFe.", MB_ICONINFORMATION, kNumNF);
  // The series is padded to three digits to match the key's form: "1" is compared as "001".
  if (CompletarEsquerda(Texto("serie"), "0", 3) != chave.Serie())
    return Falhar(35, "A série não confere com a Chave da NFe", MB_ICONINFORMATION, kNumNF);
  // Compared as integers, so leading zeros make no difference.
  if (fMov.FieldByName("numNF").AsInteger() != chave.Numero())
    return Falhar(36, "O número da nota fiscal não confere com a Chave da NFe", MB_ICONINFORMATION, kNumNF);
  if (DadosEmpresa.CEP.empty()) return Falhar(37, "Informe o CEP da Empresa.", MB_ICONINFORMATION);
  return true;
}

// Two limits apply to both dates: before l1 is refused, before l2 only needs confirmation. On 15
// March 2024, l1 is 1 January 2023 and l2 is 15 January 2024, so 10 January 2024 asks and 31
// December 2022 fails.
bool TValidacao::Datas() {
  const TDateTime agora = Now();
  const TDateTime hoje = DateOf(agora);
  const TDateTime l1 = EncodeDate(DecodeDate(hoje).year - 1, 1, 1);
  const TDateTime l2 = IncMonth(hoje, -2);
  const std::string limite1 = FormatarDataBR(l1);
  // The current time adds a part of a day, which floor drops: at 15:00 on 15 March 2024, 10
  // January 2024 lies 65.625 days back and shows as 65.
  auto dias = [agora](TDateTime data) { return std::to_string(static_cast<long>(std::floor(agora - data))); };
  const std::string c = LegendaDataMovimentacao(fModo);

  // The time is cut off, so a note issued later today is not taken for a future one.
  const TDateTime emissao = DateOf(fMov.FieldByName("dtEmissao").AsDateTime());
  if (emissao > hoje)
    return Falhar(38, "A data de emissão não pode ser superior a data atual.", MB_ICONINFORMATION, kDtEmissao);
  if (emissao < l1)
    return Falhar(39, "A data de emissão não pode ser inferior a " + limite1, MB_ICONINFORMATION, kDtEmissao);
  if (emissao < l2 &&
      !Perguntar(40, "A data de emissão é " + dias(emissao) + " Dia(s) inferior a data atual.Deseja continuar?",
                 kDtEmissao))
    return false;

  const TDateTime movimento = DateOf(fMov.FieldByName("dtMovimentacao").AsDateTime());
  // An entry cannot be dated ahead, but an exit may lie up to seven days ahead: on 15 March, the
  // 22nd passes and the 23rd does not.
  if (Texto("modoMov") == "E" && movimento > hoje)
    return Falhar(41, "A " + c + " não pode ser superior a data atual.", MB_ICONINFORMATION, kDtMovimentacao);
  if (fModo == "S" && movimento > hoje + 7)
    return Falhar(42, "A " + c + " não pode ser superior a " + FormatarDataBR(hoje + 7), MB_ICONINFORMATION,
                  kDtMovimentacao);
  if (movimento < l1)
    return Falhar(43, "A " + c + " não pode ser inferior a " + limite1, MB_ICONINFORMATION, kDtMovimentacao);
  if (movimento < l2 &&
      !Perguntar(44, "A " + c + " emissão é " + dias(movimento) + " Dia(s) inferior a data atual.Deseja continuar?",
                 kDtMovimentacao))
    return false;
  // Both dates on the same day are accepted. The focus goes to the issue date, although either may
  // be the wrong one.
  if (movimento < emissao)
    return Falhar(45, "A data da emissão não pode ser superior a data de movimentação", MB_ICONINFORMATION,
                  kDtEmissao);
  return true;
}

// The order matters: Preparar feeds the fields that are checked, and Volumes supplies defaults
// before Transporte looks for them. Party and transport are checked only for species "NFE", key
// and dates for every species.
bool TValidacao::Executar() {
  fFalha = {};
  Preparar();
  if (!Importacao() || !Exportacao()) return false;
  Volumes();
  if (!Cabecalho()) return false;
  if (UpperCase(Texto("especie")) == "NFE" && (!Pessoa() || !Transporte())) return false;
  if (!Chave() || !Datas()) return false;
  // Purposes "2" and "4" need at least one referenced note; other purposes pass without one.
  if (fEscolhas.NotasReferenciadas == 0) {
    const std::string finalidade = Texto("finNFe");
    if (finalidade == "2")
      return Falhar(46, "NFe complementar sem nota referenciada.", MB_ICONINFORMATION, kNFRefAdd, kAbaReferenciadas);
    if (finalidade == "4")
      return Falhar(47, "NFe de devolução sem nota referenciada.", MB_ICONINFORMATION, kNFRefAdd, kAbaReferenciadas);
  }
  return true;
}

}  // namespace

// On true, falha is left in its reset state; on false, it holds the check that stopped the run,
// whose message the operator has already seen.
bool ValidarMovimentacao(db::TQueryDataSet& mov, const TEscolhasCabecalho& escolhas, TFalhaValidacao& falha) {
  return TValidacao(mov, escolhas, falha).Executar();
}

}  // namespace movimentacao_nfe
