#pragma once
// The documents the CF-e tests share: the reference sale and the fixture files of data/.
#include <fstream>
#include <sstream>
#include <string>

#include "sat/cfe.h"

namespace cfeteste {

inline std::string LerDados(const std::string& nome) {
  std::ifstream in(std::string(VELMORA_SAT_TEST_DATA) + "/" + nome, std::ios::binary);
  std::ostringstream texto;
  texto << in.rdbuf();
  return texto.str();
}

inline const std::string& SignAC() {
  static const std::string texto = std::string(340, 'S') + "abc=";
  return texto;
}

// One item, Simples Nacional, CSOSN 102, PIS and COFINS CST 49, one cash payment.
inline void VendaReferencia(cfe::TCFe& c) {
  c.Clear();
  c.infCFe.versaoDadosEnt = Currency::Parse("0.07");
  c.ide.CNPJ = "16716114000172";
  c.ide.signAC = SignAC();
  c.ide.numeroCaixa = 1;
  c.Emit.CNPJ = "14200166000166";
  c.Emit.IE = "111.111.111.111";
  c.Emit.cRegTrib = RTSimplesNacional;
  c.Emit.indRatISSQN = irNao;
  cfe::TDetCollectionItem* item = c.Det.New();
  item->nItem = 1;
  item->Prod.cProd = "7891234";
  item->Prod.xProd = "Cafe torrado 500g";
  item->Prod.NCM = "09012100";
  item->Prod.CFOP = "5102";
  item->Prod.uCom = "UN";
  item->Prod.qCom = Currency(1);
  item->Prod.vUnCom = 12.5;
  item->Imposto.ICMS.orig = oeNacional;
  item->Imposto.ICMS.CSOSN = csosn102;
  item->Imposto.PIS.CST = pis49;
  item->Imposto.COFINS.CST = cof49;
  item->Imposto.vItem12741 = Currency::Parse("1.54");
  c.Total.vCFeLei12741 = Currency::Parse("1.54");
  cfe::TMPCollectionItem* mp = c.Pagto.New();
  mp->cMP = mpDinheiro;
  mp->vMP = Currency::Parse("20");
}

}  // namespace cfeteste
