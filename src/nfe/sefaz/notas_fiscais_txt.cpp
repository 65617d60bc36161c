// The TXT form of the notes: one note's text beside its XML file, and one file for the whole list.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "dfe/xml_routines.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/encoding.h"

namespace nfe {

std::string NotaFiscal::GerarTXT() {
  Gerar(true);
  return FNFeW->Gerador.ArquivoFormatoTXT;
}

bool NotaFiscal::GravarTXT(const std::string& NomeArquivo, const std::string& PathArquivo) {
  FNomeArq = CalcularNomeArquivoCompleto(NomeArquivo, PathArquivo);
  const std::string txt = GerarTXT();
  const std::string arquivo = std::filesystem::path(FNomeArq).replace_extension(".txt").string();
  try {
    // As generated, without the XML declaration the component's XML writer puts in front.
    GravarArquivo(arquivo, txt, true);
    return true;
  } catch (const std::exception& e) {
    Componente().GerarException("Erro ao salvar.", &e);
    return false;
  }
}

bool TNotasFiscais::GravarTXT(const std::string& APathNomeArquivo) {
  std::vector<std::string> entradas;
  for (int i = 0; i < Count(); ++i) entradas.push_back(Items(i).GerarTXT());
  if (entradas.empty()) return false;

  std::string texto = "NOTA FISCAL|" + std::to_string(Count()) + "\r\n";
  for (const std::string& entrada : entradas)
    if (!entrada.empty()) texto += entrada + "\r\n";
  const std::string arquivo = APathNomeArquivo.empty()
                                  ? ComBarraFinal(FDAZoNFe->Configuracoes().Arquivos().PathSalvar()) + "NFe.TXT"
                                  : APathNomeArquivo;
  GravarArquivo(arquivo, Utf8ToWin1252(texto, TUnmappable::Replace), true);
  return true;
}

}  // namespace nfe
