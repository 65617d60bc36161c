// The groups of the NF-e writer after the items: total, transp, cobr, pag, infIntermed, infAdic, exporta,
// compra, cana and infRespTec.
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "nfe/model/nfe_writer.h"
#include "nfe/model/nfe_writer_texts.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {


bool Preenchido(const std::string& texto) { return !Trim(texto).empty(); }

// An attribute value between double quotes.
std::string TextoAtributo(const std::string& texto) {
  std::string saida;
  for (char c : texto) {
    switch (c) {
      case '&': saida += "&amp;"; break;
      case '<': saida += "&lt;"; break;
      case '>': saida += "&gt;"; break;
      case '"': saida += "&quot;"; break;
      default: saida += c;
    }
  }
  return saida;
}

}  // namespace

void TNFeW::GerarTotal() {
  Gerador.wGrupo("total", "W01");
  GerarICMSTot();
  const TISSQNtot& iss = NFe->Total.ISSQNtot;
  if (AlgumPositivo(iss.vServ, iss.vBC, iss.vISS, iss.vPIS, iss.vCOFINS)) GerarISSQNtot();
  const TretTrib& ret = NFe->Total.retTrib;
  if (AlgumPositivo(ret.vRetPIS, ret.vRetCOFINS, ret.vRetCSLL, ret.vBCIRRF, ret.vIRRF, ret.vBCRetPrev, ret.vRetPrev))
    GerarRetTrib();
  Gerador.wGrupo("/total");
}

void TNFeW::GerarICMSTot() {
  const TICMSTot& t = NFe->Total.ICMSTot;
  const double v = Versao();
  auto campo = [&](const std::string& ID, const std::string& TAG, Currency valor, int occ, const std::string& d) {
    Gerador.wCampo(tcDe2, ID, TAG, 1, 15, occ, valor, d);
  };
  Gerador.wGrupo("ICMSTot", "W02");
  campo("W03", "vBC", t.vBC, 1, "Valor da BC do ICMS");
  campo("W04", "vICMS", t.vICMS, 1, "Valor do ICMS");
  if (v >= 3.10) {
    campo("W04a", "vICMSDeson", t.vICMSDeson, 1, "Valor do ICMS Desoneração");
    // The interstate sharing totals have TXT records of their own, written when they hold a value.
    auto partilha = [&](const std::string& ID, const std::string& TAG, Currency valor) {
      if (valor != Currency(0)) Gerador.gtNivel(ID);
      campo(ID, TAG, valor, 0, "Valor do ICMS");
      RestaurarNivelTXT("W02");
    };
    partilha("W04c", "vFCPUFDest", t.vFCPUFDest);
    partilha("W04e", "vICMSUFDest", t.vICMSUFDest);
    partilha("W04g", "vICMSUFRemet", t.vICMSUFRemet);
  }
  if (v >= 4.00) campo("W04h", "vFCP", t.vFCP, 1, "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)");
  campo("W05", "vBCST", t.vBCST, 1, "Valor da BC do ICMS ST");
  campo("W06", "vST", t.vST, 1, "Valor TOTAL Icms substituição Tributária");
  if (v >= 4.00) {
    campo("W06a", "vFCPST", t.vFCPST, 1, "Valor do FCP retido por Substituição Tributária");
    campo("W06b", "vFCPSTRet", t.vFCPSTRet, 1, "Valor do FCP retido por Substituição Tributária");
  }
  campo("W07", "vProd", t.vProd, 1, "Valor Total Bruto dos Produtos ou Serviços");
  campo("W08", "vFrete", t.vFrete, 1, "Valor Total do Frete");
  campo("W09", "vSeg", t.vSeg, 1, "Valor Total do Seguro");
  campo("W10", "vDesc", t.vDesc, 1, "Valor do desconto");
  campo("W11", "vII", t.vII, 1, "Valor do Imposto de Importação");
  campo("W12", "vIPI", t.vIPI, 1, "Valor do Imposto sobre Produtos Industrializados");
  if (v >= 4.00) campo("W12a", "vIPIDevol", t.vIPIDevol, 1, "Valor do IPI Devolvido");
  campo("W13", "vPIS", t.vPIS, 1, "Valor do PIS");
  campo("W14", "vCOFINS", t.vCOFINS, 1, "Valor do COFINS");
  campo("W15", "vOutro", t.vOutro, 1, "Outras Despesas Acessórias");
  campo("W16", "vNF", t.vNF, 1, "Valor Total do DF-e");
  campo("W16a", "vTotTrib", t.vTotTrib, 0, "Valor Aproximado Total de Tributos");
  Gerador.wGrupo("/ICMSTot");
}

void TNFeW::GerarISSQNtot() {
  const TISSQNtot& t = NFe->Total.ISSQNtot;
  auto campo = [&](const std::string& ID, const std::string& TAG, Currency valor, const std::string& d) {
    Gerador.wCampo(tcDe2, ID, TAG, 1, 15, 0, valor, d);
  };
  Gerador.wGrupo("ISSQNtot", "W17");
  campo("W18", "vServ", t.vServ,
        "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
  campo("W19", "vBC", t.vBC, "Base de Cálculo do ISS");
  campo("W20", "vISS", t.vISS, "Valor do Imposto sobre Serviço");
  campo("W21", "vPIS", t.vPIS, "Valor do PIS");
  campo("W22", "vCOFINS", t.vCOFINS, "Valor do COFINS");
  if (Versao() >= 3.10) {
    Gerador.wCampo(tcDat, "W22a", "dCompet", 10, 10, 1, Variant::Date(t.dCompet), "Data da Prestação do Serviço");
    campo("W22b", "vDeducao", t.vDeducao, "Valor da Dedução");
    campo("W22c", "vOutro", t.vOutro, "Valor Outras Deduções");
    campo("W22d", "vDescIncond", t.vDescIncond, "Valor Desconto Incondicionado");
    campo("W22e", "vDescCond", t.vDescCond, "Valor Desconto Condicionado");
    campo("W22f", "vISSRet", t.vISSRet, "Valor Retenção ISS");
    if (t.cRegTrib != RTISSNenhum)
      Gerador.wCampo(tcStr, "W22g", "cRegTrib", 1, 1, 0, RegTribISSQNParaStr(t.cRegTrib),
                     "Código do Regime Especial de Tributação");
  }
  Gerador.wGrupo("/ISSQNtot");
}

void TNFeW::GerarRetTrib() {
  const TretTrib& t = NFe->Total.retTrib;
  auto campo = [&](const std::string& ID, const std::string& TAG, Currency valor, const std::string& d) {
    Gerador.wCampo(tcDe2, ID, TAG, 1, 15, 0, valor, d);
  };
  Gerador.wGrupo("retTrib", "W23");
  campo("W24", "vRetPIS", t.vRetPIS, "Valor Retido do PIS");
  campo("W25", "vRetCOFINS", t.vRetCOFINS, "Valor Retido do COFINS");
  campo("W26", "vRetCSLL", t.vRetCSLL, "Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO");
  campo("W27", "vBCIRRF", t.vBCIRRF, "Base de Cálculo do IRRF");
  campo("W28", "vIRRF", t.vIRRF, "Valor do Imposto de Renda Retido na Fonte");
  campo("W29", "vBCRetPrev", t.vBCRetPrev, "Base de Cálculo da Retenção da Previdência Social");
  campo("W30", "vRetPrev", t.vRetPrev, "Valor da Retenção da Previdência Social");
  Gerador.wGrupo("/retTrib");
}

void TNFeW::GerarVeiculo(const std::string& Grupo, const std::string& ID, const TVeiculo& veiculo, int PrimeiroID) {
  // X19 to X21 for the towing vehicle, X23 to X25 for a trailer.
  const auto id = [&](int passo) { return Concat("X", std::to_string(PrimeiroID + passo)); };
  Gerador.wGrupo(Grupo, ID);
  Gerador.wCampo(tcStr, id(0), "placa", 6, 7, 1, veiculo.placa, "Placa do Veículo");
  Gerador.wCampo(tcStr, id(1), "UF", 2, 2, 0, veiculo.UF, "Sigla da UF");
  if (Preenchido(veiculo.UF) && !UFValida(veiculo.UF))
    Gerador.wAlerta(id(1), "UF", "Sigla da UF", kConteudoInvalido);
  Gerador.wCampo(tcStr, id(2), "RNTC", 1, 20, 0, veiculo.RNTC, "Registro Nacional de Transportador de Carga (ANTT)");
  Gerador.wGrupo("/" + Grupo);
}

void TNFeW::GerarTransp() {
  const TTransp& t = NFe->Transp;
  Gerador.wGrupo("transp", "X01");
  Gerador.wCampo(tcStr, "X02", "modFrete", 1, 1, 1, ModalidadeFreteParaStr(t.modFrete), "Modalidade do Frete");

  const TTransporta& c = t.Transporta;
  if (Preenchido(c.CNPJCPF) || Preenchido(c.xNome) || Preenchido(c.IE) || Preenchido(c.xEnder) ||
      Preenchido(c.xMun) || Preenchido(c.UF)) {
    Gerador.wGrupo("transporta", "X03");
    if (Preenchido(c.CNPJCPF)) Gerador.wCampoCNPJCPF("X04", "X05", c.CNPJCPF);
    Gerador.wCampo(tcStr, "X06", "xNome", 1, 60, 0, c.xNome, "Razão Social ou Nome");
    Gerador.wCampo(tcStr, "X07", "IE", 2, 14, 0, Trim(c.IE) == "ISENTO" ? "ISENTO" : ApenasDigitos(c.IE),
                   "Inscrição Estadual");
    Gerador.wCampo(tcStr, "X08", "xEnder", 1, 60, 0, c.xEnder, "Endereço Completo");
    Gerador.wCampo(tcStr, "X09", "xMun", 1, 60, 0, c.xMun, "Nome do Município");
    if (Preenchido(c.UF)) {
      Gerador.wCampo(tcStr, "X10", "UF", 1, 2, 0, c.UF, "Sigla da UF");
      if (!UFValida(c.UF)) Gerador.wAlerta("X10", "UF", "Sigla da UF", kConteudoInvalido);
    }
    Gerador.wGrupo("/transporta");
  }

  const TretTransp& r = t.retTransp;
  if (AlgumPositivo(r.vServ, r.vBCRet, r.pICMSRet, r.vICMSRet) || Preenchido(r.CFOP) || r.cMunFG > 0) {
    Gerador.wGrupo("retTransp", "X11");
    Gerador.wCampo(tcDe2, "X12", "vServ", 1, 15, 1, r.vServ,
                   "Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
    Gerador.wCampo(tcDe2, "X13", "vBCRet", 1, 15, 1, r.vBCRet, "BC da Retenção do ICMS");
    Gerador.wCampo(tcDe2, "X14", "pICMSRet", 1, 5, 1, r.pICMSRet, "Alíquota da Retenção");
    Gerador.wCampo(tcDe2, "X15", "vICMSRet", 1, 15, 1, r.vICMSRet, "Valor do ICMS Retido");
    Gerador.wCampo(tcEsp, "X16", "CFOP", 4, 4, 1, ApenasDigitos(r.CFOP), "CFOP");
    Gerador.wCampo(tcStr, "X17", "cMunFG", 7, 7, 1, std::to_string(r.cMunFG), "Código do Município FG");
    if (!CodigoMunicipioValido(r.cMunFG))
      Gerador.wAlerta("X17", "cMunFG", "Código do Município FG", kConteudoInvalido);
    Gerador.wGrupo("/retTransp");
  }

  const TveicTransp& veic = t.veicTransp;
  if (Preenchido(veic.placa) || Preenchido(veic.UF) || Preenchido(veic.RNTC))
    GerarVeiculo("veicTransp", "X18", veic, 19);
  if (t.Reboque.Count() > 5) AlertaOcorrencias("X22", "reboque", "Reboque", 5);
  for (int i = 0; i < t.Reboque.Count(); ++i) GerarVeiculo("reboque", "X22", *t.Reboque.Items(i), 23);
  // 4.00 gives wagon and ferry records of their own; 3.10 has them on the trailer's record.
  const bool v4 = Versao() >= 4.00;
  RestaurarNivelTXT(v4 ? "X01" : "X22");
  if (v4 && Preenchido(t.vagao)) Gerador.gtNivel("X25A");
  Gerador.wCampo(tcStr, "X25a", "vagao", 1, 20, 0, t.vagao, "Identificação do vagão");
  if (v4) RestaurarNivelTXT("X01");
  if (v4 && Preenchido(t.balsa)) Gerador.gtNivel("X25B");
  Gerador.wCampo(tcStr, "X25b", "balsa", 1, 20, 0, t.balsa, "Identificação da balsa");
  GerarVol();
  Gerador.wGrupo("/transp");
}

void TNFeW::GerarVol() {
  const TVolCollection& lista = NFe->Transp.Vol;
  for (int i = 0; i < lista.Count(); ++i) {
    const TVolCollectionItem& vol = *lista.Items(i);
    Gerador.wGrupo("vol", "X26");
    Gerador.wCampo(tcInt, "X27", "qVol", 1, 15, 1, vol.qVol, "Quantidade de volumes transportados");
    Gerador.wCampo(tcStr, "X28", "esp", 1, 60, 0, vol.esp, "Espécie dos volumes transportados");
    Gerador.wCampo(tcStr, "X29", "marca", 1, 60, 0, vol.marca, "Marca dos volumes transportados");
    Gerador.wCampo(tcStr, "X30", "nVol", 1, 60, 0, vol.nVol, "Numeração dos volumes transportados");
    Gerador.wCampo(tcDe3, "X31", "pesoL", 1, 15, 0, vol.pesoL, "Peso Líquido (em kg)");
    Gerador.wCampo(tcDe3, "X32", "pesoB", 1, 15, 0, vol.pesoB, "Peso Bruto (em kg)");
    for (int j = 0; j < vol.Lacres.Count(); ++j) {
      // 3.10 and 4.00 list the seal's record under the volume's level.
      Gerador.wGrupo("lacres", NivelTXT("X33", ""));
      if (Versao() >= 3.10) RestaurarNivelTXT("X26");
      Gerador.wCampo(tcStr, "X34", "nLacre", 1, 60, 1, vol.Lacres.Items(j)->nLacre, "Número dos Lacres");
      Gerador.wGrupo("/lacres");
    }
    Gerador.wGrupo("/vol");
  }
}

void TNFeW::GerarCobr() {
  const TCobr& c = NFe->Cobr;
  const bool fatura = Preenchido(c.Fat.nFat) || AlgumPositivo(c.Fat.vOrig, c.Fat.vDesc, c.Fat.vLiq);
  if (!fatura && c.Dup.Count() == 0) return;
  const bool v4 = Versao() >= 4.00;
  Gerador.wGrupo("cobr", "Y01");
  if (fatura) {
    const int occ = Opcoes.CamposFatObrigatorios && v4 ? 1 : 0;
    Gerador.wGrupo("fat", "Y02");
    Gerador.wCampo(tcStr, "Y03", "nFat", 1, 60, occ, c.Fat.nFat, "Número da fatura");
    Gerador.wCampo(tcDe2, "Y04", "vOrig", 1, 15, occ, c.Fat.vOrig, "Valor Original da Fatura");
    Gerador.wCampo(tcDe2, "Y05", "vDesc", 1, 15, occ, c.Fat.vDesc, "Valor do desconto");
    Gerador.wCampo(tcDe2, "Y06", "vLiq", 1, 15, occ, c.Fat.vLiq, "Valor Líquido da Fatura");
    Gerador.wGrupo("/fat");
  }
  for (int i = 0; i < c.Dup.Count(); ++i) {
    const TDupCollectionItem& dup = *c.Dup.Items(i);
    Gerador.wGrupo("dup", "Y07");
    Gerador.wCampo(tcStr, "Y08", "nDup", 1, 60, v4 ? 1 : 0, dup.nDup, "Número da duplicata");
    Gerador.wCampo(tcDat, "Y09", "dVenc", 10, 10, v4 ? 1 : 0, Variant::Date(dup.dVenc), "Data de vencimento");
    Gerador.wCampo(tcDe2, "Y10", "vDup", 1, 15, 1, dup.vDup, "Valor da duplicata");
    Gerador.wGrupo("/dup");
  }
  if (c.Dup.Count() > 120) AlertaOcorrencias("Y07", "dup", "Numero do item", 120);
  Gerador.wGrupo("/cobr");
}

void TNFeW::GerarPag() {
  const TpagCollection& lista = NFe->pag;
  const bool v4 = Versao() >= 4.00;
  if (v4) Gerador.wGrupo("pag", "YA01");
  for (int i = 0; i < lista.Count(); ++i) {
    const TpagCollectionItem& p = *lista.Items(i);
    if (v4) {
      Gerador.wGrupo("detPag", "YA01a");
      Gerador.wCampo(tcStr, "YA01b", "indPag", 1, 1, 0, IndicadorPagamentoParaStr(p.indPag),
                     "Indicador da forma de pagamento");
    } else {
      Gerador.wGrupo("pag", NivelTXT("YA01", "YA"));
    }
    Gerador.wCampo(tcStr, "YA02", "tPag", 2, 2, 1, FormaPagamentoParaStr(p.tPag), "Forma de Pagamento");
    Gerador.wCampo(tcStr, "YA02a", "xPag", 2, 60, 0, p.xPag, "Descrição da forma de Pagamento");
    Gerador.wCampo(tcDe2, "YA03", "vPag", 1, 15, 1, p.vPag, "Valor do Pagamento");
    if ((p.tPag == fpCartaoCredito || p.tPag == fpCartaoDebito) && (!p.CNPJ.empty() || p.tpIntegra != tiNaoInformado)) {
      // 3.10 writes the card's fields on the payment's own record.
      Gerador.wGrupo("card", v4 ? "YA04" : "");
      if (!v4) RestaurarNivelTXT(NivelTXT("YA01", "YA"));
      Gerador.wCampo(tcStr, "YA04a", "tpIntegra", 1, 1, 1, TpIntegraParaStr(p.tpIntegra),
                     "Tipo de Integração para pagamento");
      Gerador.wCampo(tcStr, "YA05", "CNPJ", 14, 14, 0, p.CNPJ, "CNPJ(MF)");
      Gerador.wCampo(tcStr, "YA06", "tBand", 2, 2, 0, BandeiraCartaoParaStr(p.tBand), "Bandeira da Operadora de Cartão");
      Gerador.wCampo(tcStr, "YA07", "cAut", 1, 20, 0, p.cAut, "Número da Autorização");
      Gerador.wGrupo("/card");
    }
    Gerador.wGrupo(v4 ? "/detPag" : "/pag");
  }
  if (v4) {
    if (lista.vTroco != Currency(0)) Gerador.gtNivel("YA09");
    Gerador.wCampo(tcDe2, "YA09", "vTroco", 1, 15, 0, lista.vTroco, "Valor do troco");
    Gerador.wGrupo("/pag");
  }
  if (lista.Count() > 100) AlertaOcorrencias("YA01", "pag", "", 100);
}

void TNFeW::GerarInfIntermed() {
  const TinfIntermed& i = NFe->infIntermed;
  if (Trim(i.CNPJ + i.idCadIntTran).empty()) return;
  Gerador.wGrupo("infIntermed", "YB01");
  Gerador.wCampo(tcStr, "YB02", "CNPJ", 14, 14, 1, i.CNPJ, "CNPJ do Intermediador da Transação");
  Gerador.wCampo(tcStr, "YB03", "idCadIntTran", 2, 60, 1, i.idCadIntTran,
                 "Nome do usuário ou identificação do perfil do vendedor no site do intermediador");
  Gerador.wGrupo("/infIntermed");
}

void TNFeW::GerarObservacoes(const TColecao<TObservacao>& lista, const std::string& Grupo, const std::string& ID,
                             const std::string& IDCampo, const std::string& IDTexto, const std::string& Descricao,
                             bool ApararCampo) {
  if (lista.Count() > 10) AlertaOcorrencias(ID, Grupo, Descricao, 10);
  for (int i = 0; i < lista.Count(); ++i) {
    const TObservacao& obs = *lista.Items(i);
    const std::string campo = ApararCampo ? Trim(obs.xCampo) : obs.xCampo;
    Gerador.wGrupo(Grupo + " xCampo=\"" + TextoAtributo(campo) + "\"", ID);
    const std::string aparado = Trim(obs.xCampo);
    if (aparado.empty())
      Gerador.wAlerta(IDCampo, "xCampo", "Identificação do Campo", "Nenhum valor informado");
    else if (aparado.size() > 20)
      Gerador.wAlerta(IDCampo, "xCampo", "Identificação do Campo", "Tamanho maior que o máximo permitido");
    Gerador.wCampo(tcStr, IDTexto, "xTexto", 1, 60, 1, obs.xTexto, "Conteúdo do Campo");
    Gerador.wGrupo("/" + Grupo);
  }
}

void TNFeW::GerarInfAdic() {
  const TInfAdic& a = NFe->InfAdic;
  if (a.infAdFisco.empty() && a.infCpl.empty() && a.obsCont.Count() == 0 && a.obsFisco.Count() == 0 &&
      a.procRef.Count() == 0)
    return;
  Gerador.wGrupo("infAdic", "Z01");
  Gerador.wCampo(tcStr, "Z02", "infAdFisco", 1, 2000, 0, a.infAdFisco, "Informações adicionais de interesse do Fisco");
  Gerador.wCampo(tcStr, "Z03", "infCpl", 1, 5000, 0, a.infCpl, "Informações complementares de interesse do contribuinte");
  GerarObservacoes(a.obsCont, "obsCont", "Z04", "ZO5", "Z06", "Observações de interesse do contribuite", false);
  GerarObservacoes(a.obsFisco, "obsFisco", "Z07", "ZO8", "Z09", "Observações de interesse do fisco", true);
  for (int i = 0; i < a.procRef.Count(); ++i) {
    const TprocRefCollectionItem& p = *a.procRef.Items(i);
    Gerador.wGrupo("procRef", "Z10");
    Gerador.wCampo(tcStr, "Z11", "nProc", 1, 60, 1, p.nProc, "Identificador do processo ou ato concessório");
    Gerador.wCampo(tcStr, "Z12", "indProc", 1, 1, 1, IndicadorProcessoParaStr(p.indProc),
                   "Indicador da origem do processo");
    Gerador.wGrupo("/procRef");
  }
  Gerador.wGrupo("/infAdic");
}

void TNFeW::GerarExporta() {
  const TExporta& e = NFe->exporta;
  const std::string descricaoUF = "Sigla da UF onde ocorrerá o embarque dos produtos";
  const std::string descricaoLocal = "Local onde ocorrerá o embarque dos produtos";
  if (Versao() < 3.10) {
    if (Trim(e.UFembarq + e.xLocEmbarq).empty()) return;
    Gerador.wGrupo("exporta", "ZA01");
    Gerador.wCampo(tcStr, "ZA02", "UFEmbarq", 2, 2, 1, e.UFembarq, descricaoUF);
    if (!UFValida(e.UFembarq)) Gerador.wAlerta("ZA02", "UFEmbarq", descricaoUF, kConteudoInvalido);
    Gerador.wCampo(tcStr, "ZA03", "xLocEmbarq", 1, 60, 1, e.xLocEmbarq, descricaoLocal);
  } else {
    if (Trim(e.UFSaidaPais + e.xLocExporta).empty()) return;
    Gerador.wGrupo("exporta", "ZA");
    Gerador.wCampo(tcStr, "ZA02", "UFSaidaPais", 2, 2, 1, e.UFSaidaPais, descricaoUF);
    if (!UFValida(e.UFSaidaPais)) Gerador.wAlerta("ZA02", "UFSaidaPais", descricaoUF, kConteudoInvalido);
    Gerador.wCampo(tcStr, "ZA03", "xLocExporta", 1, 60, 1, e.xLocExporta, descricaoLocal);
    Gerador.wCampo(tcStr, "ZA04", "xLocDespacho", 1, 60, 0, e.xLocDespacho, "Local de Despacho");
  }
  Gerador.wGrupo("/exporta");
}

void TNFeW::GerarCompra() {
  const TCompra& c = NFe->compra;
  if (Trim(c.xNEmp + c.xPed + c.xCont).empty()) return;
  Gerador.wGrupo("compra", NivelTXT("ZB01", "ZB"));
  Gerador.wCampo(tcStr, "ZB02", "xNEmp", 1, 22, 0, c.xNEmp, "Nota de Empenho");
  Gerador.wCampo(tcStr, "ZB03", "xPed", 1, 60, 0, c.xPed, "Pedido");
  Gerador.wCampo(tcStr, "ZB04", "xCont", 1, 60, 0, c.xCont, "Contrato");
  Gerador.wGrupo("/compra");
}

void TNFeW::GerarCana() {
  const TCana& c = NFe->cana;
  if (c.safra.empty() && c.ref.empty() && c.fordia.Count() == 0 && c.deduc.Count() == 0) return;
  const std::string nivel = NivelTXT("ZC01", "ZC");
  Gerador.wGrupo("cana", nivel);
  Gerador.wCampo(tcStr, "ZC02", "safra", 4, 9, 0, c.safra, "Identificação da safra");
  Gerador.wCampo(tcStr, "ZC03", "ref", 4, 9, 0, c.ref, "Mês e ano de referência");
  if (c.fordia.Count() >= 32) AlertaOcorrencias("ZC04", "forDia", "Grupo de Fornecimento diário de cana", 31);
  for (int i = 0; i < c.fordia.Count(); ++i) {
    const TForDiaCollectionItem& dia = *c.fordia.Items(i);
    Gerador.wGrupo("forDia dia=\"" + std::to_string(dia.dia) + "\"", "ZC04");
    Gerador.wCampo(tcDe10, "ZC06", "qtde", 11, 21, 1, dia.qtde, "Quantidade");
    Gerador.wGrupo("/forDia");
  }
  RestaurarNivelTXT(nivel);
  Gerador.wCampo(tcDe10, "ZC07", "qTotMes", 1, 21, 1, c.qTotMes, "Quantidade Total do Mês");
  Gerador.wCampo(tcDe10, "ZC08", "qTotAnt", 1, 21, 1, c.qTotAnt, "Quantidade Total Anterior");
  Gerador.wCampo(tcDe10, "ZC09", "qTotGer", 1, 21, 1, c.qTotGer, "Quantidade Total Geral");
  if (c.deduc.Count() > 10) AlertaOcorrencias("ZC10", "deduc", "Grupo de Deduções – Taxas e Contribuições", 10);
  for (int i = 0; i < c.deduc.Count(); ++i) {
    const TDeducCollectionItem& d = *c.deduc.Items(i);
    Gerador.wGrupo("deduc", "ZC10");
    Gerador.wCampo(tcStr, "ZC11", "xDed", 1, 60, 1, d.xDed, "Descrição da Dedução");
    Gerador.wCampo(tcDe2, "ZC12", "vDed", 1, 15, 1, d.vDed, "Valor da Dedução");
    Gerador.wGrupo("/deduc");
  }
  RestaurarNivelTXT(nivel);
  Gerador.wCampo(tcDe2, "ZC13", "vFor", 1, 15, 1, c.vFor, "Valor dos Fornecimentos");
  Gerador.wCampo(tcDe2, "ZC14", "vTotDed", 1, 15, 1, c.vTotDed, "Valor Total da Dedução");
  Gerador.wCampo(tcDe2, "ZC15", "vLiqFor", 1, 15, 1, c.vLiqFor, "Valor Líquido dos Fornecimentos");
  Gerador.wGrupo("/cana");
}

void TNFeW::GerarInfRespTec() {
  const TinfRespTec& r = NFe->infRespTec;
  if (r.CNPJ.empty()) return;
  Gerador.wGrupo("infRespTec", "ZD01");
  Gerador.wCampoCNPJ("#082", r.CNPJ, 1058, true);
  Gerador.wCampo(tcStr, "#083", "xContato", 2, 60, 1, r.xContato, "Nome do Contato");
  Gerador.wCampo(tcStr, "#084", "email", 6, 60, 1, r.email, "Endereço de Email");
  Gerador.wCampo(tcStr, "#085", "fone", 7, 12, 1, r.fone, "Telefone");
  if (IdCSRT != 0 && !CSRT.empty()) {
    Gerador.gtNivel("ZD07");
    Gerador.wCampo(tcInt, "#086", "idCSRT", 2, 2, 1, IdCSRT,
                   "Identificador CSRT - Código de Segurança do Responsável Técnico");
    Gerador.wCampo(tcStr, "#087", "hashCSRT", 28, 28, 1, CalcularHashCSRT(CSRT, FChaveNFe),
                   "Hash do CSRT - Código de Segurança do Responsável Técnico");
  }
  Gerador.wGrupo("/infRespTec");
}

}  // namespace nfe
