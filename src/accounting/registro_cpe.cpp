/*
 * Turns the CF-e receipts of the period into export lines, one receipt at a time. Executar reads
 * the receipt's own data, has the items, the groups and the payments filled in that order, and
 * sends the lines out before it moves on. The groups are summed from the items, so they must come
 * after them, and the payments are fitted to the receipt's net total and change. Problems go to
 * Erros instead of stopping the run, so one pass reports those of many receipts.
 */
#include "accounting/cfops_st.h"
#include "accounting/dto_cpe.h"
#include "accounting/registros_familias.h"
#include "database/sql_helpers.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "registry/correcoes.h"

namespace fortes {

namespace {

// The receipts of the period; the movements store the type as "CFe".
const char* const kCondicaoCupom =
    "m.tpNota = 'CFE' AND m.stMov IN ('E', 'C', 'R') AND m.dtMovimentacao BETWEEN :inicio AND :fim";

}  // namespace

TCPE::TCPE(db::TConnection& conexao) : TRegistroPeriodo(conexao, "CPE") {}

TCPE::~TCPE() = default;

void TCPE::Executar() {
  // "0", also the default when nothing is configured, takes the tax codes from the product
  // registry; any other value takes them from the receipt's items.
  const bool doProduto = GetConfig("fortes", "OrigemCSTs", Variant(std::string("0")), Conexao()).AsString() == "0";
  // Of the three states selected, 'E' becomes situation 0 and 'C' and 'R' become 2, which the loop
  // maps to Normal and Cancelado. The number and the key after the date keep the order of the
  // lines stable.
  db::TQuery q(Conexao(),
               std::string("SELECT m.idMovimentacao, m.dtMovimentacao, m.chaveNFe, m.numFabricacao, m.numNF,\n"
                           "  IF(m.stMov = 'E', 0, 2) AS situacao, m.idPessoa, m.valCOFINS, m.valPIS, m.troco,\n"
                           "  'N' AS Fatura, m.infCpl, m.infAdFisco\n"
                           "FROM movimentacao m\n"
                           "WHERE ") +
                   kCondicaoCupom + "\nORDER BY m.dtMovimentacao, m.numNF, m.idMovimentacao");
  q.ParamByName("inicio") = Variant::Date(DtInicio);
  q.ParamByName("fim") = Variant::Date(DtFim);
  q.Open();
  IniciarBarra(q.RecordCount());
  for (; !q.Eof(); q.Next()) {
    const std::string id = Texto(q, "idMovimentacao");
    // The receipt is still processed, so its other problems show in the same run. The entry in
    // Erros is what makes TFortes withhold the files.
    if (Texto(q, "numFabricacao").empty())
      Erros.push_back(TCorrecao::GetMsg("CPE", "Número de série do MFe em branco", TTelas::movimentacao,
                                        TCampos::numFabricacao, id, ""));
    auto cpe = std::make_unique<TCpeDto>();
    cpe->IdMovimentacao = q.FieldByName("idMovimentacao").AsInt64();
    cpe->Estabelecimento = Estabelecimento;
    cpe->Data = q.FieldByName("dtMovimentacao").AsDateTime();
    cpe->ChaveEletronica = Texto(q, "chaveNFe");
    cpe->Numeroserieecf = Texto(q, "numFabricacao");
    cpe->Numero = q.FieldByName("numNF").AsInteger();
    cpe->Situacao = q.FieldByName("situacao").AsInteger() == 0 ? TSituacaoCpe::Normal : TSituacaoCpe::Cancelado;
    cpe->Destinatario = q.FieldByName("idPessoa").AsInteger();
    // A cancelled receipt carries no change, just as it gets no items, groups or payments below.
    if (cpe->Situacao == TSituacaoCpe::Normal) cpe->Troco = Valor(q, "troco");
    cpe->Fatura = Texto(q, "Fatura");
    cpe->Observacao = Texto(q, "infCpl");
    cpe->InformacoesAdicionais = Texto(q, "infAdFisco");
    // Only the receipt at hand is held: its lines go out before the next is read.
    TCpeDto& receipt = *cpe;
    if (receipt.Situacao == TSituacaoCpe::Normal) {
      PreencherItens(receipt, doProduto);
      PreencherGrupos(receipt);
      PreencherPagamentos(receipt);
    }
    // Made after the filling and not before: PreencherPagamentos may still clear the receipt's
    // change.
    const auto linhas = receipt.GetRegistros();
    for (std::string& l : *linhas) Add(std::move(l));
    Passo();
  }
}

// A failure ends the reading of this receipt's items. Those already added stay, and the groups and
// payments are still worked out from them.
void TCPE::PreencherItens(TCpeDto& cpe, bool doProduto) {
  // The catch is inside the method so that one bad receipt does not end the loop of Executar.
  try {
    // Both choices yield the same column names, so the loop below does not need to know the
    // source.
    const std::string codigos =
        doProduto ? "p.origem, p.cstICMS, p.cstCOFINS, p.cstPIS" : "i.orig AS origem, i.cstICMS, i.cstCOFINS, i.cstPIS";
    db::TQuery q(Conexao(),
                 "SELECT i.idMovimentacao, i.idItem, i.idProduto, i.qtde, p.un, i.codCfop, i.subTotal AS valorBruto,\n"
                 "  i.valDesconto, i.valOutrasDespesas, i.valAcrecimo, " +
                     codigos +
                     ",\n"
                     "  i.bcICMS, i.pICMS, i.bcCOFINS, i.pCOFINS, p.idNatReceitaCOFINS, i.bcPIS, i.pPIS,\n"
                     "  p.idNatReceitaPIS\n"
                     "FROM itens i\n"
                     "JOIN produtos p ON p.idProduto = i.idProduto\n"
                     "JOIN movimentacao m ON m.idMovimentacao = i.idMovimentacao\n"
                     "WHERE i.idMovimentacao = :id AND " +
                     kCondicaoCupom + "\nORDER BY i.idItem");
    // kCondicaoCupom brings :inicio and :fim into this statement as well, so they must be bound
    // along with the id.
    q.ParamByName("id") = Variant(cpe.IdMovimentacao);
    q.ParamByName("inicio") = Variant::Date(DtInicio);
    q.ParamByName("fim") = Variant::Date(DtFim);
    for (q.Open(); !q.Eof(); q.Next()) {
      // The tail of the messages below, such as "123(ID 45) item 2".
      const std::string cauda =
          std::to_string(cpe.Numero) + "(ID " + std::to_string(cpe.IdMovimentacao) + ") item " + Texto(q, "idItem");
      const std::string cstICMS = Texto(q, "cstICMS");
      // The three codes are required. The first one missing raises, so a receipt reports one such
      // problem at a time.
      if (cstICMS.empty()) throw Exception("Informe o CST ICMS do CF-e " + cauda);
      if (Texto(q, "cstPIS").empty()) throw Exception("Informe o CST PIS do CF-e " + cauda);
      if (Texto(q, "cstCOFINS").empty()) throw Exception("Informe o CST COFINS do CF-e " + cauda);
      auto pce = std::make_unique<TPceDto>(EhSimples);
      pce->Produto = q.FieldByName("idProduto").AsInt64();
      pce->Quantidade = Valor(q, "qtde");
      pce->Unidademedida = Texto(q, "un");
      pce->Cfop = static_cast<int32_t>(InteiroOuZero(Texto(q, "codCfop")));
      pce->ValorBruto = Valor(q, "valorBruto");
      pce->Valordesconto = Valor(q, "valDesconto");
      pce->OutrasDespesas = Valor(q, "valOutrasDespesas");
      pce->Acrescimo = Valor(q, "valAcrecimo");
      pce->Origem = static_cast<int32_t>(InteiroOuZero(Texto(q, "origem")));
      // The digits after the first: "060" gives 60, and a code of a single character gives 0. The
      // next line reads the whole code as a number, so "102" gives a Csosn of 102; both are filled
      // whatever the regime.
      pce->CstB = static_cast<int32_t>(InteiroOuZero(cstICMS.size() > 1 ? cstICMS.substr(1, 2) : std::string()));
      pce->Csosn = static_cast<int32_t>(InteiroOuZero(cstICMS));
      pce->Basecalculo = Valor(q, "bcICMS");
      pce->Aliquota = Valor(q, "pICMS");
      pce->CstCofins = static_cast<int32_t>(InteiroOuZero(Texto(q, "cstCOFINS")));
      pce->BasecalculoCofins = Valor(q, "bcCOFINS");
      pce->TipocalculoCofins = TTipoCalculoPce::Percentual;
      pce->AliquotaCofinsPer = Valor(q, "pCOFINS");
      pce->NaturezareceitaCofins = q.FieldByName("idNatReceitaCOFINS").AsInteger();
      pce->CstPis = static_cast<int32_t>(InteiroOuZero(Texto(q, "cstPIS")));
      pce->BasecalculoPis = Valor(q, "bcPIS");
      pce->TipocalculoPis = TTipoCalculoPce::Percentual;
      pce->AliquotaPisPer = Valor(q, "pPIS");
      pce->NaturezareceitaPis = q.FieldByName("idNatReceitaPIS").AsInteger();
      cpe.LstPCE.push_back(std::move(pce));
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("PCE: ") + e.what());
  }
}

// Sums the items by CFOP or, under the Simples, by CFOP, rate and the two markers together. The
// first item of a group sets its codes and rate; later ones only add amounts. Two items of CFOP
// 5102 with net values 10 and 20 and equal keys give one group with a Valor of 30.
void TCPE::PreencherGrupos(TCpeDto& cpe) {
  try {
    for (const auto& item : cpe.LstPCE) {
      // Under the Simples the PIS and COFINS markers mean the monophasic code 4, in the look-up as when stored.
      const bool pis = item->CstPis == 4, cofins = item->CstCofins == 4;
      TCfiDto* grupo =
          EhSimples ? cpe.LstCFI.Find(item->Cfop, pis, item->Aliquota, cofins) : cpe.LstCFI.Find(item->Cfop);
      if (!grupo) {
        auto novo = std::make_unique<TCfiDto>(EhSimples);
        novo->CstPis = item->CstPis;
        novo->CstCofins = item->CstCofins;
        novo->CFOP = item->Cfop;
        novo->Aliquota = item->Aliquota;
        novo->Uf = UFEmpresa;
        // These flags are stored with the values that the look-up above compares, so the next item
        // with the same key finds this group.
        novo->SubstituicaoIcms = EhCfopSaidaST(std::to_string(item->Cfop));
        novo->SubstituicaoCofins = novo->CofinsMonofasico = cofins;
        novo->SubstituicaoPisPasep = novo->PisMonofasico = pis;
        novo->Csta = item->Origem;
        novo->Cstb = item->CstB;
        novo->Csosn = item->Csosn;
        // Add returns the stored group, so the amounts below reach the list; `novo` is empty after
        // the move.
        grupo = &cpe.LstCFI.Add(std::move(novo));
      }
      // The net value goes to Valor in either case; the ICMS decides the rest. An item of net 50
      // with base 50 and ICMS 9 adds 50 to Basecalculo and 9 to IcmsDebitado; one of net 30
      // without ICMS adds 30 to Outras. Valor is then 80.
      const Currency liquido = item->GetValorLiquido();
      grupo->Valor += liquido;
      const Currency icms = item->GetValorIcms();
      if (icms > Currency()) {
        grupo->IcmsDebitado += icms;
        grupo->Basecalculo += item->Basecalculo;
      } else {
        grupo->Outras += liquido;
      }
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("CFI: ") + e.what());
  }
}

// Fits the accounts of the receipt to what it must show as paid: the net total plus the change. It
// may alter the payment values and the receipt's Troco.
void TCPE::PreencherPagamentos(TCpeDto& cpe) {
  try {
    // MIN picks one person where several share the acquirer's CNPJ, so an account does not come
    // back twice. The LEFT JOINs keep accounts that have no payment type or no known acquirer.
    db::TQuery q(Conexao(),
                 std::string("SELECT c.idOrigem, t.tPag, c.valor, c.codigoBandeira, c.NumeroAutorizacaoRede, "
                             "p.idPessoa\n"
                             "FROM contas c\n"
                             "LEFT JOIN tipo_pg t ON t.codTipoPg = c.codTipoPg\n"
                             "LEFT JOIN pessoas p ON p.idPessoa = (SELECT MIN(x.idPessoa) FROM pessoas x\n"
                             "  WHERE x.cpfCnpj = c.CNPJRedeAdquirente)\n"
                             "JOIN movimentacao m ON m.idMovimentacao = c.idOrigem\n"
                             "WHERE c.tipo = 'C' AND c.tpOrigem = 'MOV' AND c.idOrigem = :id AND ") +
                     kCondicaoCupom + "\nORDER BY c.idConta");
    q.ParamByName("id") = Variant(cpe.IdMovimentacao);
    q.ParamByName("inicio") = Variant::Date(DtInicio);
    q.ParamByName("fim") = Variant::Date(DtFim);
    const Currency zero;
    // `troco` is the change not yet placed on a payment, `pago` the sum of the payments so far.
    Currency troco = cpe.Troco, pago;
    TFpcDto* ultimo = nullptr;
    // Stops once the payments cover the target, and later accounts are left out. With a net of 80
    // and change of 20, an account of 80 takes the change, becomes 100 and ends the loop.
    for (q.Open(); !q.Eof() && pago < cpe.GetValorTotalLiquido() + cpe.Troco; q.Next()) {
      auto fpc = std::make_unique<TFpcDto>();
      fpc->FormaPagamento = static_cast<uint8_t>(q.FieldByName("tPag").AsInteger());
      fpc->Valor = Valor(q, "valor");
      fpc->AdministradoraCartao = q.FieldByName("idPessoa").AsInteger();
      fpc->CodigoAutorizacao = Texto(q, "NumeroAutorizacaoRede");
      const int64_t bandeira = InteiroOuZero(Texto(q, "codigoBandeira"));
      // Codes outside 0 to 4 become 99, which also keeps the value within the byte.
      fpc->Bandeira = static_cast<uint8_t>(bandeira >= 0 && bandeira <= 4 ? bandeira : 99);
      // The first payment larger than the change takes all of it, and the zero keeps a second one
      // from taking it again.
      if (troco > zero && fpc->Valor > troco) {
        fpc->Valor += troco;
        troco = zero;
      }
      pago += fpc->Valor;
      // The pointer stays valid after the move below: the list takes over the object, which keeps
      // its address.
      ultimo = fpc.get();
      cpe.LstFPC.push_back(std::move(fpc));
    }
    if (ultimo) {
      // No payment was large enough to take the change, so the receipt shows none and the target
      // falls to the net total.
      if (troco > zero) cpe.Troco = zero;
      // The last payment absorbs what is left over: a net of 80.00 paid with 50.00 and 29.99 makes
      // the last one 30.00. The difference may also be negative and lower it.
      const Currency diferenca = cpe.GetValorTotalLiquido() + cpe.Troco - cpe.GetTotalPagamento();
      if (diferenca != zero) ultimo->Valor += diferenca;
    } else {
      // Without any account taken, one payment of form 1 stands for the whole net value and the
      // change is cleared. A receipt whose net total and change are both 0 also ends here, since
      // the loop never starts.
      auto fpc = std::make_unique<TFpcDto>();
      fpc->FormaPagamento = 1;
      fpc->Valor = cpe.GetValorTotalLiquido();
      cpe.LstFPC.push_back(std::move(fpc));
      cpe.Troco = zero;
    }
  } catch (const std::exception& e) {
    Erros.push_back(std::string("FPC: ") + e.what());
  }
}

}  // namespace fortes
