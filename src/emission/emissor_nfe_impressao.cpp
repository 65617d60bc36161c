// The emitter's printing and mailing: which shared print component the NF-e component prints on, the logo
// files beside the program, the file dialogs when nothing is loaded, and the external DANFE program.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/config_ini.h"
#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "base/validation.h"
#include "devices/miniprinter/mini_impressora.h"
#include "devices/posprinter/pos_printer.h"
#include "dfe/xml_routines.h"
#include "emission/emissor_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/exception.h"
#include "printing/danfce/danfce_fortes.h"
#include "printing/danfce/danfe_escpos.h"
#include "printing/danfe/danfe_rl.h"

namespace nfe {

namespace {

constexpr const char* kLogoDANFE = "Imagens/logoprn.bmp";
constexpr const char* kLogoBobina = "Imagens/logoMini.bmp";

// The logo file beside the program while logos are on and the file is there; otherwise none.
void DefinirLogo(TDAZoDFeReport& relatorio, bool carregarLogo, const char* arquivo) {
  const std::string caminho = ApplicationFolder() + arquivo;
  relatorio.Logo = carregarLogo && std::filesystem::is_regular_file(caminho) ? caminho : std::string();
}

// Shows a loader's failure the way the print dialogs do.
bool CarregouOuAvisou(const TReturnBoolean& carga) {
  if (carga.HasError) {
    Mensagem(carga.Mensage, "DANFE", 64);
    return false;
  }
  return true;
}

}  // namespace

void TEmissorNFe::Imprimir() { ImprimirDocumento(TImpressao::Nota); }
void TEmissorNFe::ImprimirCancelado() { ImprimirDocumento(TImpressao::Cancelado); }
void TEmissorNFe::ImprimirCCE() { ImprimirDocumento(TImpressao::CCe); }

void TEmissorNFe::ImprimirDocumento(TImpressao tipo) {
  // The receipt printer of this print goes at the end in every case; the DANFC-e's link to its component
  // clears itself then.
  std::unique_ptr<AMiniImpressora> miniImpressora;
  // Where no receipt printer takes the DANFC-e, this print goes to the preview whatever the setting says.
  struct TPreviewDestaImpressao {
    bool anterior = false;
    bool ativo = false;
    ~TPreviewDestaImpressao() {
      if (ativo && DANFCeFortes()) DANFCeFortes()->MostraPreview = anterior;
    }
  } preview;
  try {
    TConfigIni& ini = TConfigIni::GetInstance();
    if (ini.NFE().UsarUniDANFE()) {
      ImprimirUniDANFE(tipo == TImpressao::Nota ? ArquivoXMLAtual() : ArquivoEventoAtual());
      return;
    }
    TDAZoNFe& nfe = GetDAZoNFe();
    if (nfe.Configuracoes().Geral().ModeloDF() == moNFe) {
      DefinirLogo(*DANFE(), bCarregarLogo, kLogoDANFE);
      nfe.SetDANFE(DANFE());
    } else {
      const TMiniImpressora& mini = ini.MiniImpressora();
      switch (mini.Fabricante()) {
        case 0:
        case 3:
          // Neither the vendor library's printer nor "Nenhuma" prints a DANFC-e: the customer still gets it,
          // from the banded receipt's preview, printed on a page printer or saved as PDF.
          preview.anterior = DANFCeFortes()->MostraPreview;
          preview.ativo = true;
          DANFCeFortes()->MostraPreview = true;
          DANFCeFortes()->Impressora.clear();
          DefinirLogo(*DANFCeFortes(), bCarregarLogo, kLogoBobina);
          nfe.SetDANFE(DANFCeFortes());
          break;
        case 2:
        case 6:
          DANFCeFortes()->Impressora = mini.Impressora();
          DefinirLogo(*DANFCeFortes(), bCarregarLogo, kLogoBobina);
          nfe.SetDANFE(DANFCeFortes());
          break;
        case 1:
        case 4:
        case 5:
        case 7:
        case 8: {
          miniImpressora = TMiniImpressoraFactory::GetAMiniImpressora();
          TDAZoPosPrinter* posPrinter = miniImpressora ? miniImpressora->GetDAZoPosPrinter() : nullptr;
          if (!posPrinter) throw Exception("Impressora não configurada");
          posPrinter->LinhasEntreCupons = 4;
          DANFCeESCPOS()->SetPosPrinter(posPrinter);
          nfe.SetDANFE(DANFCeESCPOS());
          break;
        }
        default:
          break;
      }
    }
    if (!GarantirNotaCarregada()) return;
    switch (tipo) {
      case TImpressao::Nota:
        nfe.NotasFiscais().Imprimir();
        break;
      case TImpressao::Cancelado:
        if (!GarantirEventoCarregado()) return;
        nfe.NotasFiscais().ImprimirCancelado();
        break;
      case TImpressao::CCe:
        if (!GarantirEventoCarregado()) return;
        nfe.ImprimirEvento();
        break;
    }
  } catch (const std::exception& e) {
    // The box names no cause: the log keeps it for whoever looks at the printer.
    GravarErro(std::string("Erro ao imprimir: ") + e.what());
    Mensagem("Erro ao imprimir, por favor verifique a impressora.", "NFe", 16);
  } catch (...) {
    GravarErro("Erro ao imprimir: falha desconhecida");
    Mensagem("Erro ao imprimir, por favor verifique a impressora.", "NFe", 16);
  }
}

bool TEmissorNFe::GarantirNotaCarregada() {
  if (GetDAZoNFe().NotasFiscais().Count() > 0) return true;
  Mensagem("O arquivo XML não foi encontrado.\rPor favor localize o arquivo manualmente.", "DANFE", 64);
  std::string arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Selecione a NFE",
                       "Arquivos NFE (*-nfe.XML)|*-nfe.XML|Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*",
                       "*-nfe.XML", arquivo))
    return false;
  return CarregouOuAvisou(LerArquivoXML(arquivo));
}

bool TEmissorNFe::GarantirEventoCarregado() {
  if (GetDAZoNFe().EventoNFe().Evento.Count() > 0) return true;
  std::string arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Selecione o Evento",
                       "Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*", "*.XML", arquivo))
    return false;
  return CarregouOuAvisou(LerArquivoEvento(arquivo));
}

void TEmissorNFe::ImprimirUniDANFE(const std::string& arquivo) {
  const std::string programa = TConfigIni::GetInstance().NFE().CaminhoUniDANFE();
  if (programa.empty() || arquivo.empty()) return;
  if (!std::filesystem::is_regular_file(programa) || !std::filesystem::is_regular_file(arquivo)) return;
  // One argument, whatever quotes or blanks the file name holds; no shell reads it.
  ExecutarPrograma(programa, std::vector<std::string>{"a=" + arquivo}, false, 0);
}

TReturnBoolean TEmissorNFe::EnviarEmail(const std::string& xml, const std::string& email) {
  TReturnBoolean r;
  r.Clear();
  TDAZoNFe& nfe = GetDAZoNFe();
  // The mailed PDF is always a banded one, also where the shop prints on a receipt printer.
  TDAZoDFeDANFeReport* danfe = nullptr;
  if (nfe.Configuracoes().Geral().ModeloDF() == moNFe)
    danfe = DANFE();
  else
    danfe = DANFCeFortes();
  DefinirLogo(*danfe, bCarregarLogo, kLogoDANFE);
  nfe.SetDANFE(danfe);

  if (!xml.empty()) {
    r = LerArquivoXML(xml);
    if (r.HasError) return r;
  } else if (nfe.NotasFiscais().Count() == 0) {
    r.Mensage = "Informe a xml.";
    return r;
  }
  r.Clear();
  if (email.empty()) {
    r.Mensage = "Informe o Email.";
    return r;
  }
  if (!ValidarEmail(email, false)) {
    r.Mensage = "Email inválido.";
    return r;
  }
  const TDAZoMail* mail = Mail();
  if (!mail || mail->Host.empty() || mail->Port.empty() || mail->Username.empty() || mail->Password.empty() ||
      mail->From.empty() || mail->FromName.empty()) {
    r.Mensage = "Dados do servidor de email inválido.";
    return r;
  }
  NotaFiscal& nota = nfe.NotasFiscais()[0];
  const std::string numero = std::to_string(nota.NFe().Ide.nNF);
  const std::string corpo = "Segue em anexo a nota fiscal eletrônica NF: " + numero + " Chave de Acesso: " + nota.NumID();
  const std::string assunto = DadosEmpresa.RazaoSocial + " - Nota Fiscal NF: " + numero;
  nota.EnviarEmail(email, assunto, {corpo}, true, {}, {}, {});
  r.HasError = false;
  r.Value = true;
  return r;
}

}  // namespace nfe
