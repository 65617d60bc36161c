// The sale facade's printing: the 48-column receipt, the pre-sale vouchers, the promissory note, the exchange
// coupon and the TEF receipts with their reprint and cancellation.
#include "sale/venda_impressao.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "database/tef_service.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "sale/venda.h"

namespace {

// The forms live in a static of the function, created at first use, so the setter can be called
// during start-up in any order. Fabrica below works the same way.
std::shared_ptr<IFormulariosVenda>& Formularios() {
  static std::shared_ptr<IFormulariosVenda> formularios;
  return formularios;
}

TFabricaMiniImpressora& Fabrica() {
  static TFabricaMiniImpressora fabrica;
  return fabrica;
}

constexpr int kColunas = 48;
const char* const kErroVenda = "Erro ao imprimir venda, por favor verifique a impressora";
const char* const kPerguntaTEF = "Deseja continuar a impressão do Comprovante?";

// Code points, so that accented names cut where the printer's columns are.
std::vector<std::string> Caracteres(const std::string& texto) {
  std::vector<std::string> r;
  for (size_t i = 0; i < texto.size();) {
    const unsigned char c = static_cast<unsigned char>(texto[i]);
    // The first byte of a UTF-8 character gives its length: 0xC3, which opens "ã", shifted right
    // by 5 is 6, so two bytes are taken. A byte that cannot open a character counts as one, so the
    // loop always moves on.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    r.push_back(texto.substr(i, n));
    i += n;
  }
  return r;
}

// The first `largura` characters, then lines of `recuo` blanks and the next characters up to `largura` columns.
std::vector<std::string> Quebrar(const std::string& texto, int recuo, int largura = kColunas) {
  // A text of 60 characters with an indent of 10 gives a line of 48 and a second one of 10 blanks
  // and 12 characters. An empty text still gives one empty line.
  const std::vector<std::string> c = Caracteres(texto);
  std::vector<std::string> linhas;
  size_t pos = 0;
  std::string linha;
  for (; pos < c.size() && static_cast<int>(pos) < largura; ++pos) linha += c[pos];
  linhas.push_back(linha);
  // At least one character per line, so that the loop ends even when the indent is as wide as the
  // line.
  const size_t passo = static_cast<size_t>(std::max(largura - recuo, 1));
  while (pos < c.size()) {
    linha = std::string(static_cast<size_t>(recuo), ' ');
    for (size_t n = 0; n < passo && pos < c.size(); ++n, ++pos) linha += c[pos];
    linhas.push_back(linha);
  }
  return linhas;
}

// Fills with blanks on the left, so the text ends at the right edge; Esq does the opposite.
std::string Dir(const std::string& texto, int largura) { return CompletarEsquerda(texto, " ", largura); }
std::string Esq(const std::string& texto, int largura) { return CompletarDireita(texto, " ", largura); }
// Counts characters, not bytes, so that accented text does not shift the columns reckoned from it.
int Colunas(const std::string& texto) { return static_cast<int>(Caracteres(texto).size()); }

std::string Fixo(Currency valor, int decimais) { return THelperFloat::ToStringF(valor, TFloatFormat::ffFixed, decimais); }
std::string Moeda(Currency valor) { return "R$ " + THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }
std::string Numero(Currency valor) { return THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }

std::string Dois(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}
std::string Data(TDateTime d) {
  const TDateParts p = DecodeDate(d);
  return Dois(p.day) + "/" + Dois(p.month) + "/" + std::to_string(p.year);
}
std::string DataHora(TDateTime d) {
  const TTimeParts t = DecodeTime(d);
  return Data(d) + " " + Dois(t.hour) + ":" + Dois(t.minute) + ":" + Dois(t.second);
}
// "17 de Janeiro de 2024".
std::string DataPorExtenso(TDateTime d) {
  const TDateParts p = DecodeDate(d);
  return std::to_string(p.day) + " de " + NomeDoMes(p.month) + " de " + std::to_string(p.year);
}

TFonteMiniImpressora Fonte(TAlinhamento alinhamento, TDensidade densidade, bool negrito) {
  TFonteMiniImpressora f;
  f.Alinhamento = alinhamento;
  f.Densidade = densidade;
  f.Negrito = negrito;
  return f;
}
TFonteMiniImpressora FonteTitulo() { return Fonte(TAlinhamento::Centralizado, TDensidade::Expandido, true); }
TFonteMiniImpressora FonteSecao() { return Fonte(TAlinhamento::Centralizado, TDensidade::Normal, true); }
TFonteMiniImpressora FonteVale() { return Fonte(TAlinhamento::AEsquerda, TDensidade::Expandido, true); }
TFonteMiniImpressora FonteAssinatura() { return Fonte(TAlinhamento::ADireita, TDensidade::Normal, false); }

void Linhas(AMiniImpressora& imp, const std::vector<std::string>& linhas, const TFonteMiniImpressora* fonte = nullptr) {
  for (const std::string& l : linhas) imp.AddTexto(l, fonte);
}

std::string NomeEmpresa() { return RemoverCaracteresEspeciais(RemoverAcentos(DadosEmpresa.RazaoSocial), false); }
// "CNPJ: " + the digits, the phone ending at column 48.
std::string LinhaCnpjFone() {
  const std::string cnpj = "CNPJ: " + SomenteNumeros(DadosEmpresa.CNPJ);
  // With the 14 digits of a CNPJ the left part takes 20 columns, which leaves 28 for the phone.
  return cnpj + Dir("FONE: " + DadosEmpresa.Tel, kColunas - Colunas(cnpj));
}
std::string NumeroVenda(int64_t id) { return CompletarEsquerda(std::to_string(id), "0", 7); }

int Modelo() { return TConfigIni::GetInstance().MiniImpressora().Fabricante(); }

// Without registered forms nobody can be asked and the answer is no. That is also what ends the
// reprint loops below.
bool PerguntarReimpressao() {
  IFormulariosVenda* f = FormulariosVenda();
  return f && f->PerguntarReimpressao(kPerguntaTEF);
}

}  // namespace

void SetFormulariosVenda(std::shared_ptr<IFormulariosVenda> formularios) { Formularios() = std::move(formularios); }
// Null until forms are registered, so callers test it. The pointer stays owned by the static.
IFormulariosVenda* FormulariosVenda() { return Formularios().get(); }

void SetFabricaMiniImpressora(TFabricaMiniImpressora fabrica) { Fabrica() = std::move(fabrica); }

// A registered factory takes precedence over the default one. The printing methods treat a null
// result as no printer and leave quietly, without an error message.
std::unique_ptr<AMiniImpressora> CriarMiniImpressora() {
  if (Fabrica()) return Fabrica()();
  return TMiniImpressoraFactory::GetAMiniImpressora();
}

// ---- Sale receipt ----

void TVenda::Imprimir() {
  // The receipt is put together line by line and sent with the one Imprimir call at the end.
  // Whatever is thrown on the way ends in the same message to the operator and does not reach the
  // caller.
  try {
    std::unique_ptr<AMiniImpressora> imp = CriarMiniImpressora();
    if (!imp) return;
    const TVendaDto& v = VendaPronta();
    const TFonteMiniImpressora titulo = FonteTitulo(), secao = FonteSecao();
    const std::string cerquilhas(kColunas, '#');
    imp->AddImagem();
    imp->AddTexto(NomeEmpresa());
    imp->AddTexto(LinhaCnpjFone());
    imp->AddTexto(" ");
    imp->AddTexto(cerquilhas);
    imp->AddTexto(fPagamentoParcial ? "PAGAMENTO PARCIAL" : "PEDIDO", &titulo);
    imp->AddTexto(cerquilhas);
    // "venda: " and seven digits fill 14 columns, and the date takes the other 34 of the 48.
    imp->AddTexto(Esq("venda: " + NumeroVenda(v.IdVenda), 14) +
                  Dir(DataHora(CombineDateTime(v.DtVenda, v.HrVenda)), 34));
    imp->AddTexto("Não é Válido como cupom fiscal");
    imp->AddTexto("");
    if (v.Vendedor && v.Vendedor->Idpessoa() > 0) {
      Linhas(*imp, Quebrar("VENDEDOR: " + v.Vendedor->Razaosocial, 10));
      imp->AddTexto(" ");
    }
    if (v.Cliente && !Trim(v.Cliente->Razaosocial).empty()) {
      const TPessoaDto& c = *v.Cliente;
      Linhas(*imp, Quebrar("CLIENTE:  " + c.Razaosocial, 10));
      imp->AddTexto("CPF:      " + c.Cpfcnpj);
      if (!c.Tel.empty() || !c.Cel.empty())
        imp->AddTexto("FONES:    " + c.Cel + (!c.Tel.empty() && !c.Cel.empty() ? " / " : "") + c.Tel);
      std::string endereco = "RUA: " + c.Logradouro + ", " + c.Numero + ", " + c.Bairro + ", " + c.Complemento +
                             ", " + c.Cidade + "-" + c.Uf;
      if (!c.Cep.empty()) endereco += " CEP: " + c.Cep;
      Linhas(*imp, Quebrar(endereco, 10));
      imp->AddTexto("");
    }
    imp->AddTexto("ITENS", &secao);
    imp->AddTexto("ITEM PRODUTO");
    imp->AddTexto("        QTDE   VAL.UN    ACRE.   DESC.  SUBTOTAL");
    imp->AddTexto(std::string(kColunas, '='));
    for (const TItemVendaDto* i : v.Itens) {
      // Only items marked "N" are printed, so a cancelled item leaves a gap in the numbering.
      if (i->Cancelado != "N") continue;
      Linhas(*imp, Quebrar(CompletarEsquerda(std::to_string(i->IdItem), "0", 4) + " " + std::to_string(i->IdProduto) +
                               "-" + i->Nome,
                           5));
      // The widths add up to the full line: 4 + 7 + 2 + 8 + 2 + 7 + 1 + 7 + 2 + 8 = 48. A change
      // to one field must be made up in another and in the heading above.
      Linhas(*imp, Quebrar("    " + Dir(Fixo(i->Qtde, 2), 7) + "  " + Dir(Fixo(i->ValUn, 3), 8) + "  " +
                               Dir(Fixo(i->GetVAcrescimoTotal(), 2), 7) + " " +
                               Dir(Fixo(i->GetVDescontoTotal(), 2), 7) + "  " + Dir(Fixo(i->GetTotal(true), 2), 8),
                           5));
    }
    imp->AddTexto(std::string(kColunas, '-'));
    imp->AddTexto(Dir("+ACRESCIMO: " + Dir(Moeda(v.GetVAcrescimoTotal()), 12), kColunas));
    imp->AddTexto(Dir("-DESCONTO:  " + Dir(Moeda(v.GetVDescontoTotal()), 12), kColunas));
    const Currency total = v.GetTotal(true, true, true);
    // The advance payments are added to what GetTotal gives, and are listed one by one below on a
    // full receipt.
    imp->AddTexto(Dir("=TOTAL:     " + Dir(Moeda(total + v.GetTotalPagoAntecipado()), 12), kColunas));
    // A sale without payment lines is not printed: the exception leads to the error message before
    // Imprimir is reached.
    if (!fLstFormaPgto || fLstFormaPgto->IsEmpty()) throw Exception("Venda sem formas de pagamento.");
    if (!fPagamentoParcial)
      for (const TPgtoAntecipado* p : v.LstPgtoParcial)
        imp->AddTexto(Dir(Esquerda("ANTECIPADO EM " + ExtrairDescricao(p->Forma), 34), 34) + ": " +
                      Dir(Moeda(p->Valor), 12));
    // Each line shows what was handed over on it: its value plus the change that came off it.
    Currency soma;
    for (int n = 0; n < fLstFormaPgto->Count(); ++n) {
      const TFormaPgtoDto& f = *(*fLstFormaPgto)[n];
      Currency entregue = f.Valor;
      // Change is tied to a payment line by its position in the list. A line of 50 with change of
      // 10 shows 60, the amount handed over.
      for (const TTrocoForma& t : fTrocoFormas)
        if (t.Indice == n) entregue += t.Valor;
      if (entregue == 0) continue;
      imp->AddTexto(Dir(Esquerda(f.Descricao, 34), 34) + ": " + Dir(Moeda(entregue), 12));
      // The sum takes the value without the change, because only that pays for the sale. For a
      // total of 100 and lines of 60, the partial receipt shows 40 as remaining.
      soma += f.Valor;
    }
    if (fPagamentoParcial)
      imp->AddTexto(Dir("RESTANTE:   " + Dir(Moeda(total - soma), 12), kColunas));
    else
      imp->AddTexto(Dir("TROCO:      " + Dir(Moeda(fVTroco), 12), kColunas));
    imp->AddTexto(cerquilhas);
    imp->AddTexto("Operador: " + IdOperador + " " + NomeOperador);
    imp->AddTexto("");
    imp->AddTexto("Não é Válido como cupom fiscal");
    const std::string mensagem = TConfigIni::GetInstance().MiniImpressora().Mensagem();
    if (mensagem.empty())
      imp->AddTexto("");
    else
      Linhas(*imp, Quebrar(mensagem, 0));
    imp->Imprimir(true);
  } catch (const std::exception&) {
    Mensagem(kErroVenda, "Venda", 16);
  }
}

void TVenda::ImprimirPreVenda() {
  try {
    std::unique_ptr<AMiniImpressora> imp = CriarMiniImpressora();
    if (!imp) return;
    const TFonteMiniImpressora titulo = FonteTitulo(), vale = FonteVale();
    for (const TItemVendaDto* i : VendaPronta().Itens) {
      if (i->Cancelado != "N") continue;
      // One voucher for each whole unit: a quantity of 3 prints three, 2.7 prints two and 0.5
      // prints none.
      const int vales = static_cast<int>(std::floor(i->Qtde.ToDouble()));
      for (int n = 0; n < vales; ++n) {
        // The same printer object serves all vouchers, so the buffer is emptied before each one,
        // or the earlier vouchers would be printed again with it.
        imp->LimparBuf();
        imp->AddTexto("VALE", &titulo);
        imp->AddTexto(Dir(DataHora(Now()), kColunas));
        imp->AddTexto(std::string(kColunas, '#'));
        // Lines break at 24 characters, half of the 48 columns, because the voucher font is the
        // expanded one.
        Linhas(*imp, Quebrar(std::to_string(i->IdProduto) + "-" + i->Nome, 5, 24), &vale);
        imp->Imprimir(true);
      }
    }
  } catch (const std::exception&) {
    Mensagem(kErroVenda, "Venda", 16);
  }
}

void TVenda::ImprimirPromissoria() {
  // Remembers whether the status window was opened, so that the error path closes it only in that
  // case.
  bool status = false;
  try {
    const TVendaDto& v = VendaPronta();
    Currency valor;
    TDateTime vencimento = 0;
    if (fLstFormaPgto)
      for (const TFormaPgtoDto* f : *fLstFormaPgto)
        if (f->Tipo == TTipoFormaPgto::Parcela &&
            (f->fTipoNFCe == TTipoNFCe::Dinheiro || f->fTipoNFCe == TTipoNFCe::Outros)) {
          valor += f->Valor;
          vencimento = std::max(vencimento, f->Vencimento());
        }
    // Without an amount of this kind or an identified client there is no note to sign. The method
    // leaves before any window or printer is opened.
    if (valor <= 0 || !v.Cliente || v.Cliente->Idpessoa() <= 0) return;
    std::unique_ptr<AMiniImpressora> imp = CriarMiniImpressora();
    if (!imp) return;
    MostrarStatus("Status do componente Impressora", "Imprimindo Promissória...");
    status = true;
    const TFonteMiniImpressora titulo = FonteTitulo(), assinatura = FonteAssinatura();
    const std::string asteriscos(kColunas, '*');
    const TDateParts d = DecodeDate(vencimento);
    imp->AddImagem();
    imp->AddTexto(asteriscos);
    imp->AddTexto("NOTA PROMISSORIA", &titulo);
    imp->AddTexto(asteriscos);
    imp->AddTexto("");
    const std::string numero = "N: " + NumeroVenda(v.IdVenda);
    // The number takes 10 columns, "N: " and seven digits, and the due date ends at the right edge
    // of the remaining 38.
    imp->AddTexto(numero + Dir("VENCIMENTO " + DataPorExtenso(vencimento), kColunas - Colunas(numero)));
    imp->AddTexto(Dir("VALOR " + Numero(valor), kColunas));
    imp->AddTexto("");
    Linhas(*imp, Quebrar("A(os) " + ValorPorExtenso(false, Currency(d.day)) + " de " + NomeDoMes(d.month) + " de " +
                             ValorPorExtenso(false, Currency(d.year)) +
                             " pagar por esta única via de NOTA PROMISSÓRIA a " + DadosEmpresa.RazaoSocial +
                             ", CPF/CNPJ: " + DadosEmpresa.CNPJ + " OU A SUA ORDEM A QUANTIA DE " +
                             ValorPorExtenso(true, valor) + " EM MOEDA CORRENTE DESTE PAIS. ",
                         0));
    imp->AddTexto("");
    const TPessoaDto& c = *v.Cliente;
    Linhas(*imp, Quebrar("PAGAVEL EM: " + DadosEmpresa.Cidade + " - " + DadosEmpresa.UF, 0));
    Linhas(*imp, Quebrar("EMITENTE:   " + c.Razaosocial, 0));
    Linhas(*imp, Quebrar("CPF/CNPJ:   " + c.Cpfcnpj, 0));
    Linhas(*imp, Quebrar("ENDERECO:   " + c.Logradouro + ", " + c.Numero + ", " + c.Bairro + ", " + c.Cidade + "-" +
                             c.Uf,
                         0));
    imp->AddTexto("");
    imp->AddTexto("");
    imp->AddTexto("");
    imp->AddTexto(Dir(DataPorExtenso(v.DtVenda) + " ________________________", kColunas));
    imp->AddTexto("assinatura do emitente", &assinatura);
    imp->AddTexto("");
    imp->Imprimir(false);
    FecharStatus();
  } catch (const std::exception&) {
    if (status) FecharStatus();
    Mensagem("Erro ao imprimir promissoria, por favor verifique a impressora", "Venda", 16);
  }
}

void TVenda::ImprimirTroca() {
  try {
    const TVendaDto& v = VendaPronta();
    // A TDateTime counts in days, so the setting is simply added to the date: 30 days from 10
    // March is 9 April. With a setting of 0 the deadline is the day of the sale.
    const TDateTime prazo =
        DateOf(v.DtVenda) + GetConfig("Troca", "QtdeDias", Variant(int32_t{0}), fConector).AsInteger();
    const std::string linhaPrazo = "Prazo máximo para a troca: " + Data(prazo);
    const int modelo = Modelo();
    // The printer model chooses the way: these models get the coupon as text lines with a barcode,
    // models 2 and 6 get it through a form, and for other models nothing is printed.
    if (modelo == 1 || modelo == 4 || modelo == 5 || modelo == 7 || modelo == 8) {
      std::unique_ptr<AMiniImpressora> imp = CriarMiniImpressora();
      if (!imp) return;
      const TFonteMiniImpressora titulo = FonteTitulo();
      const std::string tracos(kColunas, '-');
      imp->AddImagem();
      imp->AddTexto(NomeEmpresa());
      imp->AddTexto(LinhaCnpjFone());
      imp->AddTexto(" ");
      imp->AddTexto(tracos);
      imp->AddTexto("CUPOM DE TROCA", &titulo);
      imp->AddTexto(tracos);
      imp->AddTexto(Esq("Venda: " + NumeroVenda(v.IdVenda), 14) + Dir(Data(v.DtVenda), 34));
      imp->AddTexto(" ");
      imp->AddTexto("Para efetuar trocas de mercadorias é necessário");
      imp->AddTexto("apresentar este cupom ou o documento original");
      imp->AddTexto("de venda.");
      imp->AddTexto(" ");
      imp->AddTexto(linhaPrazo);
      imp->AddTexto(" ");
      // The barcode holds the bare sale number, without the leading zeros of the printed one.
      imp->AddCodigoBarras(std::to_string(v.IdVenda), TCodigoBarras::code128);
      imp->AddTexto(" ");
      imp->AddTexto(tracos);
      imp->Imprimir(true);
    } else if (modelo == 2 || modelo == 6) {
      IFormulariosVenda* formularios = FormulariosVenda();
      // The form is required on this way; without it the operator sees the general printing error.
      if (!formularios) throw Exception("Cupom de troca sem formulário.");
      TDadosCupomTroca dados;
      dados.Empresa = NomeEmpresa() + "\n" + LinhaCnpjFone();
      dados.InfoVenda = Esq("Venda: " + NumeroVenda(v.IdVenda), 14) +
                        Dir(DataHora(CombineDateTime(v.DtVenda, v.HrVenda)), kColunas);
      dados.DataHora = linhaPrazo;
      dados.CodigoBarras = std::to_string(v.IdVenda);
      formularios->ImprimirCupomTroca(dados);
    }
  } catch (const std::exception&) {
    Mensagem(kErroVenda, "Venda", 16);
  }
}

// ---- TEF receipts ----

bool TVenda::ImprimirComprovanteTEF(const std::string& NumeroControle) {
  try {
    std::unique_ptr<AMiniImpressora> imp = CriarMiniImpressora();
    // No printer counts as printed, so the callers neither report an error nor ask for another
    // try.
    if (!imp) return true;
    if (!ServicoTef) throw Exception("TEF não configurado.");
    // The service supplies the finished lines for the control number. The reprint and the
    // cancellation pass an empty one.
    const std::vector<std::string> linhas = ServicoTef->GetImpressao(NumeroControle);
    imp->SetLinhaALinha(true);
    // An empty line is sent as one blank, so that it still goes to the printer as text.
    for (const std::string& l : linhas) imp->AddTexto(l.empty() ? " " : l, nullptr);
    if (!linhas.empty()) imp->Imprimir(true);
    if (imp->Spooler()) {
      // The spooler says nothing of the paper: the operator does.
      Sleep(3000);
      // With a spooler the operator's answer decides the result, so a receipt that was sent but
      // came out badly is reported as not printed.
      return Mensagem("Impressão ocorreu normalmente?", "TEF", 36) == 6;
    }
    return true;
  } catch (const std::exception&) {
    Mensagem("Erro de Conexão com a Impressora.", "TEF", 16);
    return false;
  }
}

// Three outcomes: printed gives Value true without error; failed with another try wanted gives
// Value false with HasError; failed and given up gives Value true with HasError still set. A
// caller can repeat while Value is false and still learn from HasError that no receipt came out.
TReturnBoolean TVenda::ImprimirTEF(const std::string& NumeroControle) {
  TReturnBoolean result;
  result.Clear();
  result.Value = ImprimirComprovanteTEF(NumeroControle);
  result.HasError = !result.Value;
  // "Não": the operator gives up printing; the error stays.
  if (!result.Value && !PerguntarReimpressao()) result.Value = true;
  return result;
}

void TVenda::ReimprimirTEF() {
  // Nothing is printed unless the service accepts the request for a reprint.
  if (!ServicoTef || !ServicoTef->ReimpressaoCupom()) return;
  // The work is in the condition: it prints, and after a failure asks whether to go on. A good
  // print or a refusal ends the loop.
  while (!ImprimirComprovanteTEF("") && PerguntarReimpressao()) {
  }
}

void TVenda::CancelarTEF() {
  if (!ServicoTef || !ServicoTef->CancelamentoPagamento("")) return;
  if (ImprimirComprovanteTEF("")) return;
  // The first print has failed by now, so here the question comes before the next try, not after
  // it.
  while (PerguntarReimpressao() && !ImprimirComprovanteTEF("")) {
  }
  ServicoTef->FinalizaTransacao();
}
