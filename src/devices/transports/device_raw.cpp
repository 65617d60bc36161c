/*
 * Sends each string as a complete spooler job to an installed printer. The port text is turned
 * into a position in the spooler's list by GetPrinterIndex, which Conectar calls only to make a
 * bad name fail early. The position is not stored: EnviaString looks it up again for each job, so
 * it follows changes in the installed printers.
 */
#include "devices/transports/device_raw.h"

#include <cstdio>

#include "devices/transports/spooler.h"
#include "platform/rtl/text.h"

void TDAZoDeviceRaw::Conectar(const std::string& APorta, int ATimeOutMilissegundos) {
  TDAZoDeviceClass::Conectar(APorta, ATimeOutMilissegundos);
  GetPrinterIndex();
}

void TDAZoDeviceRaw::AcharPortasRAW(std::vector<std::string>& AStringList) {
  // Names are added after what the list already holds, with the prefix that GetPrinterIndex
  // removes again.
  for (const std::string& nome : Spooler()->Impressoras()) AStringList.push_back("RAW:" + nome);
}

int TDAZoDeviceRaw::GetLabelPrinterIndex(const std::string& APrinterName) {
  std::vector<std::string> impressoras = Spooler()->Impressoras();
  for (size_t i = 0; i < impressoras.size(); ++i)
    if (SameText(impressoras[i], APrinterName)) return static_cast<int>(i);
  return -1;
}

int TDAZoDeviceRaw::GetPrinterIndex() {
  GravaLog("GetPrinterIndex");
  std::string nome = fpPorta;
  if (SameText(nome.substr(0, 4), "RAW:")) nome = nome.substr(4);
  std::shared_ptr<ISpooler> spooler = Spooler();
  std::vector<std::string> impressoras = spooler->Impressoras();
  int indice = -1;
  if (nome != "*") {
    indice = GetLabelPrinterIndex(nome);
    // A network printer is also found by its share name alone.
    for (size_t i = 0; indice < 0 && i < impressoras.size(); ++i) {
      const std::string& item = impressoras[i];
      // For "\\srv\Etiquetas" the search from position 2 skips the leading backslashes and finds
      // the one after "srv", leaving "Etiquetas" to compare. An exact match on the full name has
      // already won by then, and among equal share names the first is taken.
      if (item.rfind("\\\\", 0) != 0) continue;
      size_t barra = item.find('\\', 2);
      if (barra != std::string::npos && SameText(item.substr(barra + 1), nome)) indice = static_cast<int>(i);
    }
    if (indice < 0) DoException(EDAZoDeviceException(FormatarMensagem("Impressora não encontrada [%s]", nome)));
  } else {
    indice = spooler->ImpressoraPadrao();
    // Without a default printer, the first installed one serves.
    if (indice < 0) {
      if (impressoras.empty()) DoException(EDAZoDeviceException("Erro Nenhuma impressora Padrão foi detectada"));
      indice = 0;
    }
  }
  GravaLog("  " + std::to_string(indice));
  return indice;
}

void TDAZoDeviceRaw::EnviaString(const AnsiString& AString) {
  GravaLog("  TDAZoDeviceRaw.EnviaStringWindows");
  int indice = GetPrinterIndex();
  std::shared_ptr<ISpooler> spooler = Spooler();
  std::vector<std::string> impressoras = spooler->Impressoras();
  // The list was read again after the lookup and may have become shorter, so the position is
  // checked before use.
  if (indice >= static_cast<int>(impressoras.size()))
    DoException(EDAZoDeviceException(FormatarMensagem("Impressora não encontrada [%s]", fpPorta)));
  const std::string nome = impressoras[static_cast<size_t>(indice)];
  std::string erro;
  std::string falha;
  {
    std::unique_ptr<ISpoolerPrinter> impressora = spooler->Abrir(nome, erro);
    if (!impressora) DoException(EDAZoDeviceException(FormatarMensagem("Impressora não encontrada [%s]", nome)));
    // The steps run in order and stop at the first that fails, so nothing is written to a document
    // that did not start. falha must not stay empty after a failure, since the test below relies
    // on it; hence the fixed text when the spooler gives none.
    if (!impressora->IniciarDocumento(fpOwner->NomeDocumento(), "RAW", erro) || !impressora->Gravar(AString, erro) ||
        !impressora->TerminarDocumento(erro))
      falha = erro.empty() ? "erro do spooler" : erro;
  }
  // The printer is released before a refused job is reported.
  if (!falha.empty())
    DoException(EDAZoDeviceException("Erro ao imprimir em [" + nome + "]: " + falha));
}
