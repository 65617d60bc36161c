/*
 * Holds the data model of the TEF exchange: requests, answers and the list of pending answers. A
 * request setter keeps its value in a member and as a numbered line in Conteudo; an answer goes
 * the other way, with ConteudoToProperty deriving properties from the lines. The base answer adds
 * two payment values of its own under field 899 and can produce a masked copy of its content,
 * asking the concrete class which fields are card data. CriarRespostaTEFD picks that class from a
 * table of factories by kind, with the text answer as the fallback.
 */
#include "payments/tef/tefd_resp.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "entities/calculo.h"
#include "platform/rtl/text.h"

namespace {

// The enum's number is the position in the list, so a list must follow the order of its enum. A
// number outside the list comes back as digits: NomeTipoRelatorio gives "2" for 2.
template <size_t N>
std::string NomeDe(const char* const (&nomes)[N], int valor) {
  return valor >= 0 && static_cast<size_t>(valor) < N ? nomes[valor] : std::to_string(valor);
}

// The table is built on first use, so a registration made during static initialization already
// finds it.
std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaResposta>& FabricasResposta() {
  static std::map<TDAZoTEFDTipo, TDAZoTEFDFabricaResposta> fabricas;
  return fabricas;
}

// Takes at most one quote from each end, each independently of the other; a text that is a single
// quote becomes empty.
std::string RemoverAspas(std::string texto) {
  if (!texto.empty() && texto.front() == '"') texto.erase(0, 1);
  if (!texto.empty() && texto.back() == '"') texto.pop_back();
  return texto;
}

}  // namespace

std::string NomeTipoTEFD(TDAZoTEFDTipo valor) {
  static const char* const kNomes[] = {
      "gpNenhum",    "gpTefDial",   "gpTefDisc",   "gpHiperTef", "gpCliSiTef", "gpTefGpu",    "gpVeSPague",
      "gpBanese",    "gpTefAuttar", "gpGoodCard",  "gpFoxWin",   "gpCliDTEF",  "gpPetrocard", "gpCrediShop",
      "gpTicketCar", "gpConvCard",  "gpCappta",    "gpPayGo",    "gpPayGoWeb"};
  return NomeDe(kNomes, valor);
}

std::string NomeOperacaoMensagem(TDAZoTEFDOperacaoMensagem valor) {
  static const char* const kNomes[] = {"opmOK",          "opmYesNo",           "opmExibirMsgOperador",
                                       "opmRemoverMsgOperador", "opmExibirMsgCliente", "opmRemoverMsgCliente",
                                       "opmDestaqueVia"};
  return NomeDe(kNomes, valor);
}

std::string NomeOperacaoECF(TDAZoTEFDOperacaoECF valor) {
  static const char* const kNomes[] = {"opeAbreGerencial", "opeFechaGerencial", "opePulaLinhas",
                                       "opeSubTotalizaCupom", "opeFechaCupom",  "opeFechaVinculado",
                                       "opeCancelaCupom",  "opeImprimePagamentos"};
  return NomeDe(kNomes, valor);
}

std::string NomeTipoRelatorio(TDAZoTEFDTipoRelatorio valor) {
  static const char* const kNomes[] = {"trGerencial", "trVinculado"};
  return NomeDe(kNomes, valor);
}

std::string NomeInfoECF(TDAZoTEFDInfoECF valor) {
  static const char* const kNomes[] = {"ineSubTotal", "ineEstadoECF", "ineTotalAPagar"};
  return NomeDe(kNomes, valor);
}

EDAZoTEFDErro::EDAZoTEFDErro(const std::string& Msg) : EDAZoTEFErro(TextoNativo(Msg)) {}

double ArredondarTEFD(double valor) { return TCalculo::Arredondamento(valor, -2); }

void ApagarArquivoVerificando(const std::string& NomeArquivo) {
  // An empty name does nothing, and a file that is already absent counts as deleted.
  if (NomeArquivo.empty()) return;
  std::error_code ec;
  std::filesystem::remove(NomeArquivo, ec);
  // The result of remove is not used; what counts is whether the name is still there.
  // symlink_status looks at the link itself, so a leftover link with no target also raises the
  // error.
  if (std::filesystem::exists(std::filesystem::symlink_status(NomeArquivo, ec)))
    throw EDAZoTEFArquivo(TextoNativo("Erro ao apagar o arquivo:\r\n" + NomeArquivo));
}

// ---- TDAZoTEFDReq ----

void TDAZoTEFDReq::Clear() {
  // Members are reset directly and not through the setters, because each setter would write a line
  // into the Conteudo just emptied.
  Conteudo.Clear();
  fHeader.clear();
  fDocumentoVinculado.clear();
  fCMC7.clear();
  fDocumentoPessoa.clear();
  fRede.clear();
  fNSU.clear();
  fCodigoAutorizacaoTransacao.clear();
  fFinalizacao.clear();
  fBanco.clear();
  fAgencia.clear();
  fAgenciaDC.clear();
  fConta.clear();
  fContaDC.clear();
  fCheque.clear();
  fChequeDC.clear();
  fID = 0;
  fMoeda = 0;
  fValorTotal = 0;
  // The member reads 'F' after a clear although Conteudo has no field 6 until SetTipoPessoa is
  // called.
  fTipoPessoa = 'F';
  fDataCheque = 0;
  fDataHoraTransacaoComprovante = 0;
}

void TDAZoTEFDReq::GravaInformacao(int Identificacao, int Sequencia, const std::string& Informacao) {
  // Writes to Conteudo only: the typed member of the same field keeps its former value, so a field
  // that has a setter should go through it.
  Conteudo.GravaInformacao(Identificacao, Sequencia, Informacao);
}

// Like the setters below, keeps the member and the line together. The field numbers are the ones
// TDAZoTEFDRespTXT::ConteudoToProperty reads, so a number changed here must change there too.
void TDAZoTEFDReq::SetHeader(const std::string& value) {
  fHeader = value;
  Conteudo.GravaInformacao(0, 0, value);
}

void TDAZoTEFDReq::SetID(int value) {
  fID = value;
  TDAZoInformacao info;
  info.SetAsInteger(value);
  Conteudo.GravaInformacao(1, 0, info);
}

void TDAZoTEFDReq::SetDocumentoVinculado(const std::string& value) {
  // Member and line both get the reduced text, so the getter can differ from what was passed:
  // "12-34" is kept as "1234".
  fDocumentoVinculado = ApenasDigitos(value);
  Conteudo.GravaInformacao(2, 0, fDocumentoVinculado);
}

void TDAZoTEFDReq::SetValorTotal(double value) {
  fValorTotal = value;
  TDAZoInformacao info;
  info.SetAsFloat(value);
  Conteudo.GravaInformacao(3, 0, info);
}

void TDAZoTEFDReq::SetMoeda(int value) {
  fMoeda = value;
  Conteudo.GravaInformacao(4, 0, std::to_string(value));
}

void TDAZoTEFDReq::SetCMC7(const std::string& value) {
  fCMC7 = value;
  Conteudo.GravaInformacao(5, 0, value);
}

void TDAZoTEFDReq::SetTipoPessoa(char value) {
  fTipoPessoa = value;
  // A space or a null character writes an empty field, which keeps a null byte out of the content;
  // the member still holds the character as given.
  Conteudo.GravaInformacao(6, 0, value == ' ' || value == '\0' ? std::string() : std::string(1, value));
}

void TDAZoTEFDReq::SetDocumentoPessoa(const std::string& value) {
  fDocumentoPessoa = value;
  Conteudo.GravaInformacao(7, 0, value);
}

void TDAZoTEFDReq::SetDataCheque(TDateTime value) {
  fDataCheque = value;
  TDAZoInformacao info;
  info.SetAsDate(value);
  Conteudo.GravaInformacao(8, 0, info);
}

void TDAZoTEFDReq::SetRede(const std::string& value) {
  fRede = value;
  Conteudo.GravaInformacao(10, 0, value);
}

void TDAZoTEFDReq::SetNSU(const std::string& value) {
  // Trimmed before it is kept, so the member and the line hold the same text without outer blanks.
  fNSU = Trim(value);
  Conteudo.GravaInformacao(12, 0, fNSU);
}

void TDAZoTEFDReq::SetCodigoAutorizacaoTransacao(const std::string& value) {
  fCodigoAutorizacaoTransacao = Trim(value);
  Conteudo.GravaInformacao(13, 0, fCodigoAutorizacaoTransacao);
}

void TDAZoTEFDReq::SetDataHoraTransacaoComprovante(TDateTime value) {
  fDataHoraTransacaoComprovante = value;
  TDAZoInformacao data, hora;
  if (value != 0) {
    data.SetAsDate(value);
    hora.SetAsTime(value);
  }
  Conteudo.GravaInformacao(22, 0, data);
  Conteudo.GravaInformacao(23, 0, hora);
}

void TDAZoTEFDReq::SetFinalizacao(const std::string& value) {
  fFinalizacao = value;
  Conteudo.GravaInformacao(27, 0, value);
}

#define VELMORA_TEFD_REQ_TEXTO(Campo, Codigo)             \
  void TDAZoTEFDReq::Set##Campo(const std::string& value) { \
    f##Campo = value;                                       \
    Conteudo.GravaInformacao(Codigo, 0, value);             \
  }
VELMORA_TEFD_REQ_TEXTO(Banco, 33)
VELMORA_TEFD_REQ_TEXTO(Agencia, 34)
VELMORA_TEFD_REQ_TEXTO(AgenciaDC, 35)
VELMORA_TEFD_REQ_TEXTO(Conta, 36)
VELMORA_TEFD_REQ_TEXTO(ContaDC, 37)
VELMORA_TEFD_REQ_TEXTO(Cheque, 38)
VELMORA_TEFD_REQ_TEXTO(ChequeDC, 39)
#undef VELMORA_TEFD_REQ_TEXTO

// ---- TDAZoTEFDResp ----

void TDAZoTEFDResp::Clear() {
  // Only the answer's values are emptied here; TipoGP is not touched by this method, so the object
  // can be filled again for the same kind.
  TDAZoTEFResp::Clear();
  fIndiceFPG_ECF.clear();
  fOrdemPagamento = 0;
}

void TDAZoTEFDResp::Assign(const TDAZoTEFResp& Source) {
  if (&Source == this) return;
  // The own members are copied before the base call, which maps the copied content again; 899
  // lines in that content then have the last word. From a source of another class, TipoGP is not
  // taken over.
  if (const auto* d = dynamic_cast<const TDAZoTEFDResp*>(&Source)) {
    TipoGP = d->TipoGP;
    fIndiceFPG_ECF = d->fIndiceFPG_ECF;
    fOrdemPagamento = d->fOrdemPagamento;
  }
  TDAZoTEFResp::Assign(Source);
}

void TDAZoTEFDResp::ProcessarTipoInterno(TDAZoTEFLinha& ALinha) {
  // Counterpart of SetIndiceFPG_ECF and SetOrdemPagamento: the lines they write are read back
  // here, so both values survive when an answer is rebuilt from its content. Other internal lines
  // go on to the base class.
  if (ALinha.Identificacao() == 899 && ALinha.Sequencia() == 2) {
    fIndiceFPG_ECF = ALinha.Informacao().AsString();
  } else if (ALinha.Identificacao() == 899 && ALinha.Sequencia() == 3) {
    fOrdemPagamento = ALinha.Informacao().AsInteger();
  } else {
    TDAZoTEFResp::ProcessarTipoInterno(ALinha);
  }
}

// With this default ConteudoProtegido masks nothing; a class whose answers carry card data has to
// override it.
bool TDAZoTEFDResp::EhDadoCartao(int, int) const { return false; }

TDAZoTEFArquivo TDAZoTEFDResp::ConteudoProtegido() const {
  // Works on a copy of the lines and leaves Conteudo as it was, so the real values stay available
  // for mapping.
  std::vector<std::string> linhas;
  linhas.reserve(Conteudo.Conteudo().size());
  TDAZoTEFLinha linha;
  for (const std::string& texto : Conteudo.Conteudo()) {
    linha.SetLinha(texto);
    // Key and length are kept while the value is hidden: a BIN of 6 characters becomes 6
    // asterisks. Field 0 is copied as it stands, without asking EhDadoCartao.
    if (linha.Identificacao() != 0 && EhDadoCartao(linha.Identificacao(), linha.Sequencia()))
      linhas.push_back(linha.Chave() + " = " +
                       std::string(static_cast<size_t>(TamanhoTexto(linha.Informacao().AsString())), '*'));
    else
      linhas.push_back(texto);
  }
  TDAZoTEFArquivo protegido;
  protegido.SetConteudo(std::move(linhas));
  return protegido;
}

std::string TDAZoTEFDResp::TextoProtegido() const {
  const TDAZoTEFArquivo protegido = ConteudoProtegido();
  std::string texto;
  for (const std::string& l : protegido.Conteudo()) texto += l + "\r\n";
  return texto;
}

void TDAZoTEFDResp::SetIndiceFPG_ECF(const std::string& value) {
  // The line is written along with the member, since mapping the content again takes the value
  // from the line.
  fIndiceFPG_ECF = value;
  Conteudo.GravaInformacao(899, 2, value);
}

void TDAZoTEFDResp::SetOrdemPagamento(int value) {
  fOrdemPagamento = value;
  TDAZoInformacao info;
  info.SetAsInteger(value);
  Conteudo.GravaInformacao(899, 3, info);
}

// ---- TDAZoTEFDRespTXT ----

void TDAZoTEFDRespTXT::ConteudoToProperty() {
  ImagemComprovante1aVia.clear();
  ImagemComprovante2aVia.clear();
  Parcelas.clear();
  // The amount and the receipt time are built by adding lines: start them again so that mapping twice
  // (Assign maps after copying) gives the same values.
  for (const std::string& texto : Conteudo.Conteudo()) {
    // The reset depends on a matching line being present, so an amount set only on the property
    // survives a mapping of content that has no amount line.
    if (texto.starts_with("003-") || texto.starts_with("899-103")) ValorTotal = 0;
    if (texto.starts_with("022-") || texto.starts_with("023-")) DataHoraTransacaoComprovante = 0;
  }

  // Receipt lines are collected by sequence, so they may arrive in any order; the split into
  // copies has to wait for the line count in field 28.
  std::map<int, std::string> comprovante;
  bool temParcelas = false;
  TDAZoTEFLinha linha;
  for (const std::string& texto : Conteudo.Conteudo()) {
    linha.SetLinha(texto);
    const TDAZoInformacao& info = linha.Informacao();
    const int seq = linha.Sequencia();
    switch (linha.Identificacao()) {
      case 0: fHeader = info.AsString(); break;
      case 1: fID = info.AsInteger(); break;
      case 2: DocumentoVinculado = info.AsString(); break;
      case 3: ValorTotal = info.AsFloat(); break;
      case 4: Moeda = info.AsInteger(); break;
      case 5: CMC7 = info.AsString(); break;
      // Padding to one character makes index 0 a space when the field is empty.
      case 6: TipoPessoa = PreencherDireita(info.AsString(), 1, U' ')[0]; break;
      case 7: DocumentoPessoa = info.AsString(); break;
      case 8: DataCheque = info.AsDate(); break;
      case 9: StatusTransacao = info.AsString(); break;
      // Field 10 changes meaning with its sequence: 0 is the network, 4 and 5 are card data that
      // EhDadoCartao masks.
      case 10:
        if (seq == 0)
          Rede = info.AsString();
        else if (seq == 4)
          BIN = info.AsString();
        else if (seq == 5)
          NFCeSAT.UltimosQuatroDigitos = info.AsString();
        else
          ProcessarTipoInterno(linha);
        break;
      case 11: TipoTransacao = info.AsInteger(); break;
      case 12: NSU = info.AsString(); break;
      case 13: CodigoAutorizacaoTransacao = info.AsString(); break;
      case 14: NumeroLoteTransacao = info.AsInteger(); break;
      case 15: DataHoraTransacaoHost = info.AsTimeStamp(); break;
      case 16: DataHoraTransacaoLocal = info.AsTimeStamp(); break;
      case 17:
        TipoParcelamento = info.AsInteger();
        ParceladoPor = TipoParcelamento == 0 ? parcLoja : TipoParcelamento == 1 ? parcADM : parcNenhum;
        break;
      case 18: QtdParcelas = info.AsInteger(); break;
      // Only notes that instalments exist. They are read by key after the loop, because the count
      // in field 18 may come later.
      case 19: temParcelas = true; break;
      case 22: DataHoraTransacaoComprovante += info.AsDate(); break;
      case 23: DataHoraTransacaoComprovante += info.AsTime(); break;
      case 24: DataPreDatado = info.AsDate(); break;
      case 25: NSUTransacaoCancelada = info.AsString(); break;
      case 26: DataHoraTransacaoCancelada = info.AsTimeStamp(); break;
      case 27: Finalizacao = info.AsString(); break;
      case 28: QtdLinhasComprovante = info.AsInteger(); break;
      case 29: comprovante[seq] = info.AsString(); break;
      case 30: TextoEspecialOperador = info.AsString(); break;
      case 31: TextoEspecialCliente = info.AsString(); break;
      case 32: Autenticacao = info.AsString(); break;
      case 33: Banco = info.AsString(); break;
      case 34: Agencia = info.AsString(); break;
      case 35: AgenciaDC = info.AsString(); break;
      case 36: Conta = info.AsString(); break;
      case 37: ContaDC = info.AsString(); break;
      case 38: Cheque = info.AsString(); break;
      case 39: ChequeDC = info.AsString(); break;
      case 40: NomeAdministradora = info.AsString(); break;
      case 131: Instituicao = info.AsString(); break;
      case 132: CodigoBandeiraPadrao = info.AsString(); break;
      case 136: BIN = info.AsString(); break;
      case 300:
        if (seq == 1)
          NFCeSAT.DataExpiracao = info.AsString();
        else if (seq == 2)
          NFCeSAT.DonoCartao = info.AsString();
        else
          ProcessarTipoInterno(linha);
        break;
      case 600: NFCeSAT.CNPJCredenciadora = info.AsString(); break;
      case 601: NFCeSAT.Bandeira = info.AsString(); break;
      case 602: NFCeSAT.Autorizacao = info.AsString(); break;
      case 603: NFCeSAT.CodCredenciadora = info.AsString(); break;
      case 999: Trailer = info.AsString(); break;
      default: ProcessarTipoInterno(linha); break;
    }
  }

  const int q = QtdLinhasComprovante;
  if (q > 0) {
    for (int i = 1; i <= q; ++i) {
      auto it = comprovante.find(i);
      // A missing line is added as an empty one, so the first copy has exactly q lines.
      ImagemComprovante1aVia.push_back(RemoverAspas(it == comprovante.end() ? std::string() : it->second));
    }
    for (int i = q + 1;; ++i) {
      auto it = comprovante.find(i);
      // The second copy has no count of its own and ends at the first missing or blank line. The
      // test runs before the quotes are removed, so a quoted empty line does not end it.
      if (it == comprovante.end() || Trim(it->second).empty()) break;
      ImagemComprovante2aVia.push_back(RemoverAspas(it->second));
    }
    // When no second copy was sent, it repeats the first one.
    if (ImagemComprovante2aVia.empty()) ImagemComprovante2aVia = ImagemComprovante1aVia;
  }
  Confirmar = q > 0;
  Sucesso = StatusTransacao == "0";

  // The list stays empty when there is no field 19, even with a count in QtdParcelas. Otherwise it
  // gets QtdParcelas entries, each reading fields 19, 20 and 21 under its own number.
  if (temParcelas) {
    for (int n = 1; n <= QtdParcelas; ++n) {
      TDAZoTEFRespParcela parcela;
      parcela.Vencimento = Conteudo.LeInformacao(19, n).AsDate();
      parcela.Valor = Conteudo.LeInformacao(20, n).AsFloat();
      parcela.NSUParcela = Trim(Conteudo.LeInformacao(21, n).AsString());
      Parcelas.push_back(parcela);
    }
  }

  // The type code sets both the card kind and the way of paying: 11 is credit in instalments, 22
  // debit in instalments. A code in neither group leaves both flags false and gives opOutras.
  const int t = TipoTransacao;
  Debito = (t >= 20 && t <= 25) || t == 40;
  Credito = t >= 10 && t <= 12;
  switch (t) {
    case 10: case 20: case 23: TipoOperacao = opAvista; break;
    case 11: case 12: case 22: TipoOperacao = opParcelado; break;
    case 21: case 24: case 25:
      TipoOperacao = opPreDatado;
      // Reads sequence 0 explicitly, whereas the loop above takes field 24 under whichever
      // sequence it comes last.
      DataPreDatado = Conteudo.LeInformacao(24, 0).AsDate();
      break;
    case 40:
      TipoOperacao = opParcelado;
      // Replaces the value that field 17 may have set in the loop.
      ParceladoPor = parcADM;
      break;
    default: TipoOperacao = opOutras; break;
  }
}

bool TDAZoTEFDRespTXT::GetTransacaoAprovada() const {
  // Approves "P1" in either case and any all-digit text worth zero, such as "0" or "00". An empty
  // status is not an approval.
  const std::string status = Trim(StatusTransacao);
  if (UpperCase(status) == "P1") return true;
  // Nine digits reach at most 999999999, which fits an int, so stoi below cannot overflow.
  if (status.empty() || status.size() > 9) return false;
  for (char c : status)
    if (c < '0' || c > '9') return false;
  return std::stoi(status) == 0;
}

bool TDAZoTEFDRespTXT::EhDadoCartao(int Identificacao, int Sequencia) const {
  // Lists the lines that ConteudoToProperty maps to BIN, last digits, expiry and holder. A card
  // field added there must be added here too, or ConteudoProtegido shows it in clear.
  return (Identificacao == 10 && (Sequencia == 4 || Sequencia == 5)) || Identificacao == 136 ||
         (Identificacao == 300 && (Sequencia == 1 || Sequencia == 2));
}

// ---- TDAZoTEFDRespostasPendentes ----

TDAZoTEFDResp& TDAZoTEFDRespostasPendentes::Add(std::unique_ptr<TDAZoTEFDResp> resp) {
  // The cast relies on the base class returning the very object handed in, which the parameter
  // type makes a TDAZoTEFDResp.
  return static_cast<TDAZoTEFDResp&>(TDAZoTEFRespostas::Add(std::move(resp)));
}

TDAZoTEFDResp& TDAZoTEFDRespostasPendentes::Item(int Index) const {
  // The base list works with the general answer type, so the class is checked here and an element
  // of another class raises an error.
  auto* resp = dynamic_cast<TDAZoTEFDResp*>(&(*this)[Index]);
  if (!resp) throw EDAZoTEFDErro("Resposta pendente " + std::to_string(Index) + " não é uma resposta do TEF");
  return *resp;
}

double TDAZoTEFDRespostasPendentes::SaldoRestante() const {
  double soma = 0;
  for (int i = 0; i < Count(); ++i) {
    const auto* resp = dynamic_cast<const TDAZoTEFDResp*>(&(*this)[i]);
    // Counts the answers whose OrdemPagamento is still 0. Cash withdrawn is not payment for the
    // sale, and a discount covers part of it: a ValorTotal of 110 with Saque 20 and Desconto 10
    // pays 100, so a SaldoAPagar of 150 leaves 50.
    if (resp && resp->OrdemPagamento() == 0) soma += resp->ValorTotal - resp->Saque + resp->Desconto;
  }
  // The sum is rounded before the subtraction and the result again, so binary fractions leave no
  // tiny balance on a sale that is paid. More paid than due gives a negative result.
  return ArredondarTEFD(SaldoAPagar - ArredondarTEFD(soma));
}

// ---- Answer classes per kind ----

void RegistrarRespostaTEFD(TDAZoTEFDTipo Tipo, TDAZoTEFDFabricaResposta Fabrica) {
  // An empty function removes the kind's entry, which brings back the text answer for it; a second
  // registration replaces the first.
  if (Fabrica)
    FabricasResposta()[Tipo] = std::move(Fabrica);
  else
    FabricasResposta().erase(Tipo);
}

std::unique_ptr<TDAZoTEFDResp> CriarRespostaTEFD(TDAZoTEFDTipo Tipo) {
  auto it = FabricasResposta().find(Tipo);
  std::unique_ptr<TDAZoTEFDResp> resp;
  if (it != FabricasResposta().end()) resp = it->second();
  // Covers both a kind without a factory and a factory that returned null, so the caller gets an
  // object in either case.
  if (!resp) resp = std::make_unique<TDAZoTEFDRespTXT>();
  // Set after creation, so the requested kind prevails over one chosen by the constructor or the
  // factory.
  resp->TipoGP = Tipo;
  return resp;
}
