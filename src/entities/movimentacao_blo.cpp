#include "entities/movimentacao_blo.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "database/data_module.h"
#include "entities/contas_origem.h"
#include "entities/grade_blo.h"
#include "fiscal/toolkit/dfe_util.h"
#include "persistence/blo.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

using TColunas = std::vector<std::pair<const char*, Variant>>;

// "INSERT INTO <tabela>", "SET" and one "  coluna = :coluna" line per column, every value bound. Prepared at the
// first row and run for every further one: the rows of one table always name the same columns.
class TInsercao {
 public:
  TInsercao(db::TConnection& conector, const char* tabela) : conector_(conector), tabela_(tabela) {}

  void Executar(const TColunas& colunas) {
    if (!query_) {
      std::string sql = "INSERT INTO " + tabela_ + "\nSET";
      for (size_t i = 0; i < colunas.size(); ++i)
        sql += std::string(i == 0 ? "\n  " : ",\n  ") + colunas[i].first + " = :" + colunas[i].first;
      query_ = std::make_unique<db::TQuery>(conector_, sql);
    }
    for (const auto& [nome, valor] : colunas) query_->ParamByName(nome) = valor;
    query_->ExecSQL();
  }

 private:
  db::TConnection& conector_;
  std::string tabela_;
  std::unique_ptr<db::TQuery> query_;
};

Variant Int(int valor) { return Variant(static_cast<int32_t>(valor)); }
Variant Data(TDateTime valor) { return Variant::Date(DateOf(valor)); }
Variant Hora(TDateTime valor) { return Variant::Time(TimeOf(valor)); }

// The counter-sale form of a cancelled movement: no number, key nor AIDF.
const char* const kCancelarComoVenda =
    "UPDATE movimentacao\n"
    "SET\n"
    "  stMov    = :stMov\n"
    " ,tpNota   = \"VB\"\n"
    " ,numNF    = NULL\n"
    " ,chaveNFe = NULL\n"
    " ,idAidf   = NULL\n"
    " ,especie  = NULL\n"
    " ,serie    = NULL\n"
    " ,aidf     = NULL\n";

// "UPDATE movimentacao", "SET", "  <coluna> = :<coluna>", "WHERE idMovimentacao = :idMovimentacao".
void AtualizarColuna(db::TConnection& conector, const std::string& coluna, const Variant& valor, int64_t id) {
  db::TQuery q(conector, "UPDATE movimentacao\nSET\n  " + coluna + " = :" + coluna +
                             "\nWHERE idMovimentacao = :idMovimentacao");
  q.ParamByName(coluna) = valor;
  q.ParamByName("idMovimentacao") = Variant(id);
  q.ExecSQL();
}

int Modelo(int tipo) {
  switch (tipo) {
    case tnNFCe: return 65;
    case tnCFe: return 59;
    default: return 55;
  }
}

}  // namespace

TMovimentacaoBlo::TMovimentacaoBlo() : TMovimentacaoBlo(&TConnectionFactory::GetInstance()) {}

TMovimentacaoBlo::TMovimentacaoBlo(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw EParamError("Informe um conector");
  dtoMovi = std::make_unique<TMovimentacao>();
}

TMovimentacaoBlo::TMovimentacaoBlo(db::TConnection* conector, const TVendaDto* dtoVenda, TTipoNota tipo)
    : TMovimentacaoBlo(conector) {
  TReturnBoolean result;
  SetVenda(dtoVenda, tipo, result);
  if (result.HasError) throw Exception(result.Mensage);
}

TMovimentacaoBlo::TMovimentacaoBlo(const TVendaDto* dtoVenda, TTipoNota tipo)
    : TMovimentacaoBlo(&TConnectionFactory::GetInstance(), dtoVenda, tipo) {}

TMovimentacaoBlo::~TMovimentacaoBlo() = default;

void TMovimentacaoBlo::SetRegistro(std::unique_ptr<TMovimentacao> Value) { dtoMovi = std::move(Value); }

void TMovimentacaoBlo::Gravar(TReturnBoolean& result) {
  result.Clear();
  TMovimentacao& r = *dtoMovi;
  db::TConnection& conector = *fConector;
  try {
    const int tipo = Tipo();
    if (tipo == tnSem) throw EPropertyError("Informe o tipo da nota");
    if (tipo == tnNFe || tipo == tnNFCe || tipo == tnCFe) NumerarDocumento();

    if (r.IdVenda > 0) {
      TReturnInt64 anterior;
      Cancelar(r.IdVenda, anterior);
      // Only a movement that was still in force has accounts to cancel.
      if (!anterior.HasError && anterior.Value > 0) CancelarContasOrigem(toMovimentacao, false, anterior.Value);
    }

    r.IdMovimentacao = blo_sql::ProximaChave(conector, "movimentacao");

    if (r.DtMovimentacao == 0) {
      // Date and time from one instant, so that the hour ahead may cross midnight.
      TDateTime instante = Now();
      if (tipo == tnCF) {
        instante = CombineDateTime(r.DtEmissao, r.HrEmissao);
      } else if (tipo == tnNFe || tipo == tnNFCe) {
        instante += 1.0 / 24.0;
      }
      r.DtMovimentacao = DateOf(instante);
      r.HrMovimentacao = TimeOf(instante);
    }

    TInsercao(conector, "movimentacao").Executar(
            {{"IdTransportador", Int(r.IdTransportador)},
             {"RNTC", r.RNTC},
             {"UfTransp", r.UfTransp},
             {"aidf", r.Aidf},
             {"bairro", r.Bairro},
             {"bcICMS", r.BcIcms},
             {"bcICMSST", r.BcIcmsSt},
             {"cep", r.Cep},
             {"chaveNFe", r.ChaveNfe},
             {"cidade", r.Cidade},
             {"cidadeTransp", r.CidadeTransp},
             {"codPais", r.CodPais},
             {"codcidade", r.Codcidade},
             {"complemento", r.Complemento},
             {"cpfCnpj", r.CpfCnpj},
             {"docProprio", r.DocProprio},
             {"dtEmissao", Data(r.DtEmissao)},
             {"dtMovimentacao", Data(r.DtMovimentacao)},
             {"emial", r.Emial},
             {"enderecoTransp", r.EnderecoTransp},
             {"especie", r.Especie},
             {"especieVolumes", r.EspecieVolumes},
             {"finNFe", Int(r.FinNfe)},
             {"hrEmissao", Hora(r.HrEmissao)},
             {"hrMovimentacao", Hora(r.HrMovimentacao)},
             {"idAidf", Int(r.IdAidf)},
             {"idMovimentacao", r.IdMovimentacao},
             {"idNatOp", Int(r.IdNatOp)},
             {"idOperador", Int(r.IdOperador)},
             {"idPessoa", Int(r.IdPessoa)},
             {"idVenda", r.IdVenda},
             {"infAdFisco", r.InfAdFisco},
             {"infCpl", r.InfCpl},
             {"logradouro", r.Logradouro},
             {"marcaVolumes", r.MarcaVolumes},
             {"modFrete", Int(r.ModFrete)},
             {"modoMov", r.ModoMov},
             {"motivoCancelamento", r.MotivoCancelamento},
             {"nomePessoa", Esquerda(r.NomePessoa, 45)},
             {"numCCe", Int(r.NumCce)},
             {"numFabricacao", r.NumFabricacao},
             {"numNF", Int(r.NumNf)},
             {"numeracaoVolumes", r.NumeracaoVolumes},
             {"numero", r.Numero},
             {"pesoB", r.PesoBruto},
             {"pesoL", r.PesoLiquido},
             {"placaVeicTransp", r.PlacaveicTransp},
             {"qtdeVolumes", Int(r.QtdeVolumes)},
             {"rgIe", r.Rgie},
             {"serie", r.Serie},
             {"somaICMSST", r.SomaIcmsSt},
             {"stMov", r.StMov},
             {"telefone", r.Telefone},
             {"textoCCe", r.TextoCce},
             {"totalBruto", r.TotalBruto},
             {"totalLiquido", r.TotalLiquido},
             {"tpNota", r.TpNota},
             {"tpEmissao", r.TpEmissao},
             {"troco", r.Troco},
             {"uf", r.Uf},
             {"ufVeicTrans", r.UfVeicTrans},
             {"uuId", r.Uuid},
             {"valAcrecimo", r.ValAcrecimo},
             {"valCOFINS", r.ValCofins},
             {"valDesconto", r.ValDesconto},
             {"valFrete", r.ValFrete},
             {"valICMS", r.ValIcms},
             {"valICMSST", r.ValIcmsSt},
             {"valIPI", r.ValIpi},
             {"valII", r.ValII},
             {"valOutrasDespesas", r.ValOutrasDespesas},
             {"valPIS", r.ValPis},
             {"valSeguro", r.ValSeguro},
             {"nDI", r.nDI},
             {"dDI", Data(r.dDI)},
             {"xLocDesemb", r.xLocDesemb},
             {"UFDesemb", r.UFDesemb},
             {"dDesemb", Data(r.dDesemb)},
             {"tpViaTransp", r.tpViaTransp},
             {"vAFRMM", r.vAFRMM},
             {"tpIntermedio", r.tpIntermedio}});

    {
      // The last number only moves forward here.
      db::TQuery q(conector,
                   "UPDATE aidfs\n"
                   "SET ultimoNumero = :ultimoNumero\n"
                   "WHERE\n"
                   "  idAidf = :idAidf\n"
                   "  AND :ultimoNumero > COALESCE(ultimoNumero, 0)");
      q.ParamByName("ultimoNumero") = Int(r.NumNf);
      q.ParamByName("idAidf") = Int(r.IdAidf);
      q.ExecSQL();
    }

    TItensGradeBlo grades(conector);
    // The items' keys in one draw: a round trip per item cost as much as the inserts themselves.
    blo_sql::TKeyDrawer chavesItens(conector, "itens", std::max<int>(1, r.Itens()->Count()));
    TInsercao itens(conector, "itens");
    for (TItemMovimentacaoDto* item : *r.Itens()) {
      const TItemMovimentacaoDto& i = *item;
      item->IdMovimentacaoItem = chavesItens.Next();
      item->IdMovimentacao = r.IdMovimentacao;
      itens.Executar(
              {{"idMovimentacaoItem", i.IdMovimentacaoItem},
               {"bcCOFINS", i.BcCofins},
               {"bcICMS", i.BcIcms},
               {"bcICMSST", i.BcIcmsSt},
               {"bcIPI", i.BcIpi},
               {"bcPIS", i.BcPis},
               {"cancelado", i.Cancelado},
               {"codCfop", i.CodCfop},
               {"cstCOFINS", i.CstCofins},
               {"cstICMS", i.CstIcms},
               {"cstIPI", i.CstIpi},
               {"cstPIS", i.CstPis},
               {"idEstoque", Int(i.IdEstoque)},
               {"idItem", Int(i.IdItem)},
               {"idMovimentacao", i.IdMovimentacao},
               {"idProduto", i.IdProduto},
               {"infAdicionais", i.InfAdicionais},
               {"med_dFab", Data(i.MedDFab)},
               {"med_dVal", Data(i.MedDVal)},
               {"med_nLote", i.MedNLote},
               {"med_qLote", i.MedQLote},
               {"med_vPMC", i.MedVPmc},
               {"orig", Int(i.Orig)},
               {"pAgrICMSST", i.PAgrIcmsSt},
               {"pCOFINS", i.PCofins},
               {"pICMS", i.PIcms},
               {"pICMSST", i.PIcmsSt},
               {"pIPI", i.PIpi},
               {"pPIS", i.PPis},
               {"pRedICMS", i.PRedicms},
               {"pRedICMSST", i.PRedicmsSt},
               {"pesoBruto", i.PesoBruto},
               {"pesoLiquido", i.PesoLiquido},
               {"qtde", i.Qtde},
               {"qtdeDevolvida", i.QtdedeVolvida},
               {"subTotal", i.Subtotal},
               {"tipo", i.Tipo},
               {"vCOFINS", i.VCofins},
               {"vICMS", i.VIcms},
               {"vICMSST", i.VIcmsSt},
               {"vIPI", i.VIpi},
               {"vPIS", i.VPis},
               {"valAcrecimo", i.ValAcrescimo},
               {"valDesconto", i.ValDesconto},
               {"valFrete", i.ValFrete},
               {"valOutrasDespesas", i.ValOutrasDespesas},
               {"valSeguro", i.ValSeguro},
               {"valUn", i.ValUn},
               {"veic_anoFabricacao", Int(i.VeicAnoFabricacao)},
               {"veic_anoModelo", Int(i.VeicAnoModelo)},
               {"veic_chassi", i.VeicChassi},
               {"veic_cilindrada", Int(i.VeicCilindrada)},
               {"veic_cmt", i.VeicCmt},
               {"veic_codCor", i.VeicCodCor},
               {"veic_codMarcaModelo", Int(i.VeicCodMarcaModelo)},
               {"veic_corDENETRAN", Int(i.VeicCorDenatran)},
               {"veic_descCor", i.VeicDesccor},
               {"veic_distEntreEixos", i.VeicDistEntreEixos},
               {"veic_especieVeiculo", Int(i.VeicEspecieVeiculo)},
               {"veic_lotacao", Int(i.VeicLotacao)},
               {"veic_numMotor", i.VeicNumMotor},
               {"veic_numSerie", i.VeicNumSerie},
               {"veic_potencia", Int(i.VeicPotencia)},
               {"veic_tpCombustivel", Int(i.VeicTpCombustivel)},
               {"veic_tpOperacao", Int(i.VeicTpOperacao)},
               {"veic_tpPintura", i.VeicTpPintura},
               {"veic_tpVeiculo", Int(i.VeicTpVeiculo)},
               {"nAdicao", Int(i.nAdicao)},
               {"nSeqAdic", Int(i.nSeqAdic)},
               {"cFabricante", i.cFabricante},
               {"pFCPUFDest", i.PFCPUFDest},
               {"pICMSUFDest", i.PICMSUFDest},
               {"bcII", i.bcII},
               {"vDespAdu", i.vDespAdu},
               {"vII", i.vII},
               {"vIOF", i.vIOF},
               {"comb_cProdANP", i.Comb_cProdANP},
               {"comb_CODIF", i.Comb_CODIF}});

      for (TItensGradeDto* grade : *item->ItensGrade()) {
        grade->IdMovimentacaoItem->SetValue(item->IdMovimentacaoItem);
        grades.SetDto(grade);
        result = grades.Post();
        grades.SetDto(nullptr);
        if (result.HasError) return;
        result.Clear();
      }
    }

    TInsercao notas(conector, "notas_referenciadas");
    for (TNotasReferenciadas* nota : *r.LstNFRef()) {
      nota->IdMovimentacao = r.IdMovimentacao;
      notas.Executar(
              {{"idNotasReferenciadas", nota->IdNotasReferenciadas},
               {"idMovimentacao", nota->IdMovimentacao},
               {"tipo", Int(nota->Tipo)},
               {"refNFe", nota->RefNFe},
               {"cUF", Int(nota->CUF)},
               {"dtEmissao", DateOf(nota->DtEmissao) > 0 ? Data(nota->DtEmissao) : Variant()},
               {"CNPJ", nota->CNPJ},
               {"modelo", Int(nota->Modelo)},
               {"serie", Int(nota->Serie)},
               {"nNF", Int(nota->NNF)},
               {"nECF", Int(nota->NECF)},
               {"nCOO", Int(nota->NCOO)}});
    }

    result.HasError = false;
    result.Value = true;
  } catch (const Exception& e) {
    result.HasError = true;
    result.Value = false;
    result.Mensage = "TMovimentacaoBlo: " + e.Message();
  }
}

void TMovimentacaoBlo::NumerarDocumento() {
  TMovimentacao& r = *dtoMovi;
  const int tipo = Tipo();
  const std::string especie = r.TpNota;

  if (r.NumNf < 1 || tipo == tnCFe) {
    // The row stays locked until the caller commits or rolls back, so that a second station waits and numbers
    // after this one.
    db::TQuery q(*fConector,
                 "SELECT\n"
                 "  AIDF,\n"
                 "  especie,\n"
                 "  idAIDF,\n"
                 "  serie,\n"
                 "  ultimoNumero\n"
                 "FROM aidfs\n"
                 "WHERE\n"
                 "  especie = :especie\n"
                 "  AND COALESCE(ultimoNumero, 0) < numFinal\n"
                 "ORDER BY\n"
                 "  serie\n"
                 "LIMIT 1\n"
                 "FOR UPDATE");
    q.ParamByName("especie") = Variant(especie);
    q.Open();
    if (q.Eof()) throw EPropertyError("Cadastre a AIDF " + especie);
    r.Aidf = q.FieldByName("AIDF").AsString();
    r.Especie = q.FieldByName("especie").AsString();
    r.IdAidf = q.FieldByName("idAIDF").AsInteger();
    r.Serie = q.FieldByName("serie").AsString();
    if (tipo != tnCFe) r.NumNf = q.FieldByName("ultimoNumero").AsInteger() + 1;
  }
  // A CF-e carries the number and key of the SAT device.
  if (tipo == tnCFe) return;

  const TEmpresa& empresa = DadosEmpresa;
  const int cUF = Variant(Esquerda(empresa.CodCidade, 2)).AsInteger();
  const int serie = Variant(r.Serie).AsInteger();
  r.ChaveNfe = MontarChaveAcesso(cUF, DateOf(r.DtEmissao), RemoverCaracteresEspeciais(empresa.CNPJ, false), serie,
                                 r.NumNf, 1, GerarCodigoNumerico(r.NumNf), Modelo(tipo));
}

void TMovimentacaoBlo::CanInsertInvoice(TReturnBoolean& result) {
  result.HasError = false;
  result.Value = false;
  result.Mensage.clear();
  db::TQuery q(*fConector,
               "SELECT\n"
               "  COUNT(*) AS qtde,\n"
               "  CONCAT(\n"
               "    a.aidf,\n"
               "    \" série \",\n"
               "    a.serie\n"
               "  ) AS aidf\n"
               "FROM movimentacao AS m\n"
               "  LEFT JOIN aidfs AS a ON (a.idAidf = :idAidf)\n"
               "WHERE\n"
               "  m.idAidf = :idAidf\n"
               "  AND m.numNf = :numNf");
  q.ParamByName("idAidf") = Int(dtoMovi->IdAidf);
  q.ParamByName("numNf") = Int(dtoMovi->NumNf);
  q.Open();
  if (q.FieldByName("qtde").AsInt64() != 0) {
    result.HasError = true;
    result.Mensage = "Já existe uma movimentação com o número " + std::to_string(dtoMovi->NumNf) + " no AIDF " +
                     q.FieldByName("aidf").AsString();
  } else {
    result.Value = true;
  }
}

void TMovimentacaoBlo::Cancelar() {
  const TMovimentacao& r = *dtoMovi;
  if (r.IdMovimentacao <= 0) return;
  {
    db::TQuery q(*fConector, std::string(kCancelarComoVenda) + "WHERE idMovimentacao = :idMovimentacao");
    q.ParamByName("stMov") = Variant("C");
    q.ParamByName("idMovimentacao") = Variant(r.IdMovimentacao);
    q.ExecSQL();
  }
  if (r.IdAidf <= 0) return;
  db::TQuery q(*fConector,
               "SELECT\n"
               "  ultimoNumero\n"
               "FROM aidfs\n"
               "WHERE\n"
               "  idAidf = :idAidf\n"
               "ORDER BY\n"
               "  serie\n"
               "LIMIT 1");
  q.ParamByName("idAidf") = Int(r.IdAidf);
  q.Open();
  if (q.Eof() || q.FieldByName("ultimoNumero").AsInteger() != r.NumNf) return;
  db::TQuery u(*fConector,
               "UPDATE aidfs\n"
               "SET ultimoNumero = :ultimoNumero\n"
               "WHERE\n"
               "  idAidf = :idAidf");
  u.ParamByName("ultimoNumero") = Int(r.NumNf - 1);
  u.ParamByName("idAidf") = Int(r.IdAidf);
  u.ExecSQL();
}

void TMovimentacaoBlo::Cancelar(const std::string& Chave, int numero, TReturnInt64& result) {
  result.Clear();
  if (Trim(Chave).empty()) return;
  std::string filtro = "WHERE (1=1)\n  AND chaveNFe= :chaveNFe";
  if (numero > 0) filtro += "\n  AND numNF= :numNF";
  auto vincular = [&](db::TQuery& q) {
    q.ParamByName("chaveNFe") = Variant(Chave);
    if (numero > 0) q.ParamByName("numNF") = Int(numero);
  };
  {
    db::TQuery u(*fConector, "UPDATE movimentacao\nSET\n  stMov = :stMov\n" + filtro);
    u.ParamByName("stMov") = Variant("C");
    vincular(u);
    u.ExecSQL();
  }
  db::TQuery q(*fConector, "SELECT idMovimentacao\nFROM movimentacao\n" + filtro);
  vincular(q);
  q.Open();
  if (q.Eof()) return;
  result.HasError = false;
  result.Value = q.FieldByName("idMovimentacao").AsInt64();
}

void TMovimentacaoBlo::Cancelar(int64_t IdVenda, TReturnInt64& result) {
  result.Clear();
  if (IdVenda == 0) return;
  {
    db::TQuery q(*fConector,
                 "SELECT idMovimentacao\n"
                 "FROM movimentacao\n"
                 "WHERE (1=1)\n"
                 "  AND idVenda= :idVenda\n"
                 "  AND stMov <> :stMov");
    q.ParamByName("idVenda") = Variant(IdVenda);
    q.ParamByName("stMov") = Variant("C");
    q.Open();
    if (!q.Eof()) result.Value = q.FieldByName("idMovimentacao").AsInt64();
  }
  db::TQuery u(*fConector, std::string(kCancelarComoVenda) + "WHERE idVenda = :idVenda");
  u.ParamByName("stMov") = Variant("C");
  u.ParamByName("idVenda") = Variant(IdVenda);
  if (u.ExecSQL() > 0) result.HasError = false;
}

void TMovimentacaoBlo::Finalizar(int64_t IdMovimentacao) {
  if (IdMovimentacao > 0) AtualizarColuna(*fConector, "stMov", Variant("E"), IdMovimentacao);
}

void TMovimentacaoBlo::SalvarXML(const std::string& xml, int64_t IdMovimentacao) {
  if (IdMovimentacao > 0) AtualizarColuna(*fConector, "xml", Variant(xml), IdMovimentacao);
}
