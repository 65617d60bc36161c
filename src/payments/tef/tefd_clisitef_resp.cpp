/*
 * Turns the fields returned by the SiTef client library into answer properties in two stages.
 * GravaInformacao stores each value, escaped, in Conteudo; ConteudoToProperty later reads Conteudo
 * back, unescapes it and fills the properties. Its switch maps single lines, while bank payments
 * and instalments are gathered by key from several fields. Receipt size, success and instalments
 * are worked out last, because they need the totals and dates built by the loop.
 */
#include "payments/tef/tefd_clisitef_resp.h"

#include <algorithm>

#include "dfe/date_encoding.h"
#include "dfe/text_number.h"
#include "platform/rtl/text.h"

namespace {

// 609 and 610 stay outside the ranges: they are totals, kept under sequence 0.
bool CampoRepetido(int Identificacao) {
  return Identificacao == 141 || Identificacao == 142 || (Identificacao >= 600 && Identificacao <= 607) ||
         (Identificacao >= 611 && Identificacao <= 624);
}

// Characters [inicio, inicio + n) (1-based) read as an integer; 0 when not a number.
int InteiroDe(const std::string& texto, size_t inicio, size_t n) {
  // The size test comes first because substr throws when it starts past the end; a start beyond
  // the text gives 0.
  TDAZoInformacao info;
  info.SetAsString(texto.size() >= inicio ? texto.substr(inicio - 1, n) : std::string());
  return info.AsInteger();
}

std::vector<std::string> Comprovante(const std::string& texto) { return SplitLines(AjustarQuebrasLinha(texto, "\r\n")); }

}  // namespace

void TDAZoTEFDRespCliSiTef::GravaInformacao(int Identificacao, const std::string& Informacao) {
  int sequencia = 0;
  if (CampoRepetido(Identificacao)) {
    // Takes the first sequence whose stored value is blank, so a third value of 141 goes to
    // sequence 3.
    sequencia = 1;
    while (!Trim(Conteudo.LeInformacao(Identificacao, sequencia).AsString()).empty()) ++sequencia;
  }
  Conteudo.GravaInformacao(Identificacao, sequencia, EscaparNaoImprimiveis(Informacao));
}

bool TDAZoTEFDRespCliSiTef::EhDadoCartao(int Identificacao, int) const {
  return Identificacao == 136 || Identificacao == 1002 || Identificacao == 1003 || Identificacao == 1190;
}

void TDAZoTEFDRespCliSiTef::ConteudoToProperty() {
  ValorTotal = 0;
  ImagemComprovante1aVia.clear();
  ImagemComprovante2aVia.clear();
  Debito = false;
  Credito = false;
  Digitado = false;

  // The values of the lines, unescaped, for the instalments read by key below.
  auto valor = [this](int identificacao, int sequencia) {
    TDAZoInformacao info;
    info.SetAsString(DesescaparHex(Conteudo.LeInformacao(identificacao, sequencia).AsString()));
    return info;
  };

  TDAZoTEFLinha linha;
  const std::vector<std::string> linhas = Conteudo.Conteudo();
  for (const std::string& texto : linhas) {
    linha.SetLinha(texto);
    // Undoes the escaping of GravaInformacao before any conversion; a receipt's line breaks are
    // stored as "\x0D\x0A" and could not be split otherwise.
    linha.Informacao().SetAsString(DesescaparHex(linha.Informacao().AsString()));
    const TDAZoInformacao& info = linha.Informacao();
    const std::string& v = info.AsString();
    switch (linha.Identificacao()) {
      case 29: Digitado = v == "True"; break;
      // Characters 1-2 choose debit or credit, characters 3-4 the way of paying: "0203" is credit
      // in instalments with parcADM. A value that ends after the first pair reads 0 for the second
      // and becomes opAvista.
      case 100: {
        ModalidadePagto = v;
        const int tipo = InteiroDe(v, 1, 2);
        if (tipo == 1) Debito = true;
        if (tipo == 2) Credito = true;
        const int c = InteiroDe(v, 3, 2);
        if (c == 2) ParceladoPor = parcLoja;
        if (c == 3) ParceladoPor = parcADM;
        TipoOperacao = c == 0 ? opAvista : c == 1 ? opPreDatado : (c == 2 || c == 3) ? opParcelado : opOutras;
        break;
      }
      case 101: ModalidadePagtoExtenso = v; break;
      case 102: ModalidadePagtoDescrita = v; break;
      case 105:
        DataHoraTransacaoComprovante = info.AsTimeStampSQL();
        DataHoraTransacaoHost = DataHoraTransacaoComprovante;
        DataHoraTransacaoLocal = DataHoraTransacaoComprovante;
        break;
      case 106: IdCarteiraDigital = v; break;
      case 107: NomeCarteiraDigital = v; break;
      case 120: Autenticacao = v; break;
      case 121: ImagemComprovante1aVia = Comprovante(v); break;
      case 122: ImagemComprovante2aVia = Comprovante(v); break;
      case 123: TipoTransacao = info.AsInteger(); break;
      case 130:
        Saque = info.AsFloat();
        ValorTotal += Saque;
        break;
      case 131: Instituicao = v; break;
      case 132: CodigoBandeiraPadrao = v; break;
      case 133: NSU_TEF = v; break;
      case 134: NSU = v; break;
      case 135: CodigoAutorizacaoTransacao = v; break;
      case 136: BIN = v; break;
      case 139: ValorEntradaCDC = info.AsFloat(); break;
      case 140: DataEntradaCDC = info.AsDate(); break;
      case 156: Rede = v; break;
      case 157: Estabelecimento = v; break;
      case 158: CodigoRedeAutorizada = v; break;
      case 501: TipoPessoa = info.AsInteger() == 0 ? 'J' : 'F'; break;
      case 502: DocumentoPessoa = v; break;
      case 504: TaxaServico = info.AsFloat(); break;
      case 505:
      case 511: QtdParcelas = info.AsInteger(); break;
      case 506: DataPreDatado = info.AsDate(); break;
      case 515: DataHoraTransacaoCancelada = info.AsDate(); break;
      case 516: NSUTransacaoCancelada = v; break;
      case 527: DataVencimento = info.AsDate(); break;
      case 584: QRCode = v; break;
      case 589: CodigoOperadoraCelular = v; break;
      case 590: NomeOperadoraCelular = v; break;
      case 591: ValorRecargaCelular = info.AsFloat(); break;
      case 592: NumeroRecargaCelular = v; break;
      case 607: {
        // The line's value, not its sequence, numbers the item and is the sequence under which the
        // item's other fields are read. Item 1 empties the list, so mapping again does not double
        // the items.
        const int i = info.AsInteger();
        if (i == 1) CorrespBancarios.Itens.clear();
        TDAZoTEFRespCB cb;
        cb.DataVencimento = valor(600, i).AsDate();
        cb.ValorPago = valor(601, i).AsFloat();
        cb.ValorOriginal = valor(602, i).AsFloat();
        cb.Acrescimo = valor(603, i).AsFloat();
        cb.Desconto = valor(604, i).AsFloat();
        cb.DataPagamento = valor(605, i).AsDate();
        cb.NSUTransacaoCB = valor(611, i).AsString();
        cb.TipoDocumento = valor(612, i).AsInteger();
        cb.NSUCancelamento = valor(623, i).AsString();
        cb.Documento = valor(624, i).AsString();
        CorrespBancarios.Itens.push_back(cb);
        break;
      }
      case 609: CorrespBancarios.TotalTitulos = info.AsFloat(); break;
      case 610: CorrespBancarios.TotalTitulosNaoPago = info.AsFloat(); break;
      case 613:
        CMC7 = v;
        // The cheque number is characters 21 to 26 of the CMC7; the size test keeps substr from
        // throwing on a shorter text.
        Cheque = v.size() >= 21 ? v.substr(20, 6) : std::string();
        break;
      case 626: Banco = v; break;
      case 627: Agencia = v; break;
      case 628: AgenciaDC = v; break;
      case 629: Conta = v; break;
      case 630: ContaDC = v; break;
      case 950: NFCeSAT.CNPJCredenciadora = v; break;
      case 951: NFCeSAT.Bandeira = v; break;
      case 952: NFCeSAT.Autorizacao = v; break;
      case 953: NFCeSAT.CodCredenciadora = v; break;
      case 1002: NFCeSAT.DataExpiracao = v; break;
      case 1003: NFCeSAT.DonoCartao = v; break;
      case 1190: NFCeSAT.UltimosQuatroDigitos = v; break;
      case 4029:
        // SaldoRestante adds Desconto back and takes Saque off, so it has to stay in step with how
        // ValorTotal is built here.
        Desconto = info.AsFloat();
        ValorTotal -= Desconto;
        break;
      case 4153: CodigoPSP = v; break;
      default: ProcessarTipoInterno(linha); break;
    }
  }

  // The two copies can differ in length or one can be absent, so the longer one counts.
  QtdLinhasComprovante = static_cast<int>(std::max(ImagemComprovante1aVia.size(), ImagemComprovante2aVia.size()));
  Confirmar = QtdLinhasComprovante > 0;
  Sucesso = !NSU_TEF.empty();

  Parcelas.clear();
  if (QtdParcelas > 0) {
    // Serves instalments without a value of their own. With ValorTotal 100 and 3 such instalments,
    // the first two get 33.33 and the last takes the remaining 33.34, so the sum stays exact.
    const double parcelaPadrao = ArredondarTEFD(ValorTotal / QtdParcelas);
    double somaPadrao = 0;
    for (int i = 1; i <= QtdParcelas; ++i) {
      TDAZoTEFRespParcela parcela;
      if (i == 1) {
        parcela.Vencimento = valor(140, i).AsDate();
        parcela.Valor = valor(524, i).AsFloat();
      } else {
        parcela.Vencimento = valor(140, i).AsDate() + valor(508, i).AsInteger();
        parcela.Valor = valor(525, i).AsFloat();
      }
      parcela.NSUParcela = NSU;
      // Without a due date, instalments fall 30 days apart counted from the host's time: the third
      // is due after 90 days.
      if (parcela.Vencimento <= 0) parcela.Vencimento = DataHoraTransacaoHost + 30.0 * i;
      if (parcela.Valor <= 0) {
        if (i == QtdParcelas) {
          parcela.Valor = ArredondarTEFD(ValorTotal - somaPadrao);
        } else {
          parcela.Valor = parcelaPadrao;
          somaPadrao += parcelaPadrao;
        }
      }
      Parcelas.push_back(parcela);
    }
  }
}
