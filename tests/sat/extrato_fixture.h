#pragma once
// What the CF-e extract tests share: the reference documents (a sale, a homologation sale, a 0.08 sale with
// delivery outside Simples Nacional, a cancellation), a receipt printer whose output is caught in a file with
// its tags untranslated, and the golden tag lists of data/extrato.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/posprinter/pos_printer.h"
#include "dfe/text_number.h"
#include "sat/cfe.h"
#include "sat/cfe_canc.h"
#include "sat/cfe_fixture.h"
#include "support/temp_dir.h"

namespace extratoteste {

inline void VendaHomologacao(cfe::TCFe& c) { c.SetXMLString(cfeteste::LerDados("cfe_completo.xml")); }

inline void VendaProducao(cfe::TCFe& c) {
  VendaHomologacao(c);
  c.ide.tpAmb = taProducao;
}

// Layout 0.08, observations only at document level, a regular-regime issuer and a delivery address.
inline void VendaComEntrega(cfe::TCFe& c) {
  VendaProducao(c);
  c.Emit.cRegTrib = RTRegimeNormal;
  c.Entrega.xLgr = "Av. Brasil";
  c.Entrega.nro = "1500";
  c.Entrega.xCpl = "Apto 12";
  c.Entrega.xBairro = "Jardins";
  c.Entrega.xMun = "Sao Paulo";
  c.Entrega.UF = "SP";
}

inline void Cancelamento(cfecanc::TCFeCanc& c) { c.SetXMLString(cfeteste::LerDados("cfe_canc_completo.xml")); }

// A text-model printer writing to a capture file, tags passed through as they are and UTF-8 text.
class TImpressoraCapturada {
 public:
  TImpressoraCapturada(int colunasNormais, bool suportaModoPagina, bool suportaCode128c = true) {
    impressora.SetModelo(TDAZoPosPrinterModelo::ppTexto);
    impressora.SetPorta((pasta_ / "saida.prn").string());
    impressora.SetTraduzirTags(false);
    impressora.PaginaDeCodigo = TDAZoPosPaginaCodigo::pcUTF8;
    impressora.ColunasFonteNormal = colunasNormais;
    impressora.PosPrinter().RazaoColunaFonte.Condensada = 0.75;
    impressora.PosPrinter().RazaoColunaFonte.Expandida = 2.0;
    if (!suportaModoPagina) impressora.PosPrinter().TagsNaoSuportadas.push_back("<mp>");
    if (!suportaCode128c) impressora.PosPrinter().TagsNaoSuportadas.push_back("<code128c>");
  }
  // What reached the port, one entry a line.
  std::vector<std::string> Linhas() {
    impressora.Desativar();
    std::ifstream f(pasta_ / "saida.prn", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    std::vector<std::string> linhas;
    std::string linha;
    std::istringstream texto(s.str());
    while (std::getline(texto, linha)) linhas.push_back(linha);
    return linhas;
  }
  TDAZoPosPrinter impressora;

 private:
  testsupport::TempDir pasta_;
};

inline std::string ArquivoGolden(const std::string& nome) {
  return std::string(VELMORA_SAT_TEST_DATA) + "/extrato/" + nome + ".txt";
}

// The lines against the golden list; with VELMORA_GRAVAR_GOLDEN set the list is written instead.
inline void ConferirGolden(const std::vector<std::string>& linhas, const std::string& nome) {
  const std::string arquivo = ArquivoGolden(nome);
  if (std::getenv("VELMORA_GRAVAR_GOLDEN")) {
    std::ofstream f(arquivo, std::ios::binary);
    for (const std::string& l : linhas) f << l << "\n";
    return;
  }
  std::ifstream f(arquivo, std::ios::binary);
  ASSERT_TRUE(f.good()) << arquivo;
  std::vector<std::string> esperado;
  for (std::string l; std::getline(f, l);) esperado.push_back(l);
  ASSERT_EQ(linhas.size(), esperado.size()) << nome;
  for (size_t i = 0; i < linhas.size(); ++i) EXPECT_EQ(linhas[i], esperado[i]) << nome << ", linha " << i + 1;
}

}  // namespace extratoteste
