# The day's NF-e, through the windows: issued to the customer in the quick issue wizard, authorised by the SEFAZ
# simulator, its XML checked against the official schemas and its signature, its DANFE saved as PDF; then a
# correction letter and the cancellation from the list of exits.
import glob
import os
import subprocess
import time

from day_contexto import ENVIADAS, conferir, db, esperar, home, p, tela, tmp
from day_driver import Falha, Pausa

SEFAZ = os.environ.get("VELMORA_DAY_SEFAZ", os.path.join(tmp, "sefaz"))
PDF = os.path.join(tmp, "danfe", "nfe.pdf")
TITULO = "Emissão rápida de NF-e"


def _nota():
    """The wizard's movement: the day's one outgoing NF-e."""
    return "SELECT {} FROM movimentacao WHERE modoMov = 'S' AND tpNota = 'NFe'"


def _xml_da_nota(chave):
    """The authorised note's file (with its protocol) under the sent-notes folder, in the emitter's sub-folders."""
    achados = glob.glob(os.path.join(ENVIADAS, "**", chave + "-nfe.xml"), recursive=True)
    return achados[0] if achados else None


def _validar_xml(arquivo, esquema):
    r = subprocess.run(["xmllint", "--noout", "--schema", os.path.join(home, "Schemas", esquema), arquivo],
                       capture_output=True, text=True)
    conferir(r.returncode == 0, f"{os.path.basename(arquivo)} não passa no esquema {esquema}: {r.stderr[-800:]}")
    r = subprocess.run(["xmlsec1", "--verify", "--trusted-pem", os.path.join(SEFAZ, "CertificadosConfiaveis.pem"),
                        "--id-attr:Id", "infNFe", "--id-attr:Id", "infEvento", arquivo],
                       capture_output=True, text=True)
    conferir(r.returncode == 0, f"a assinatura de {os.path.basename(arquivo)} não confere: {r.stderr[-800:]}")


def _janela_entre(titulos, segundos=30):
    fim = time.monotonic() + segundos
    pausa = Pausa()
    while True:
        for t in titulos:
            if p.existe(None, t):
                return p.janela(t, segundos=1)
        if time.monotonic() > fim:
            raise Falha(f"nenhuma das janelas abriu: {titulos}")
        pausa()


def _escolher_na_lista(titulo, celula, botao="Ok e Sair"):
    lista = _janela_entre(titulo) if isinstance(titulo, tuple) else p.janela(titulo)
    p.clicar(p.achar("table cell", celula, raiz=lista))
    p.clicar_botao(botao, raiz=lista)


def _item(w, produto, quantidade):
    p.clicar_botao("ADICIONAR ITEM", raiz=w)
    ficha = p.janela("Adição do itens")
    p.clicar_botao("...", raiz=ficha)
    _escolher_na_lista("Lista auxiliar de produtos", produto)
    esperar(10, f"o produto {produto} na ficha do item",
            lambda: produto in p.texto(p.achar("text", "Produto", raiz=ficha, segundos=1)))
    p.preencher(p.achar("text", "Quantidade", raiz=ficha), quantidade)
    p.teclas("Tab")
    return ficha


def emissao_nfe():
    """Estoque › Emissão de NF-e: the wizard's five pages, the customer, two items, EMITIR; the authorised note."""
    p.menu("Estoque", "Emissão de NF-e")
    w = p.janela(TITULO)
    # Header: the nature of the settings is there; a sale with the shop's own transport.
    p.escolher(p.apos_rotulo("Natureza da Operação", papel="combo box", raiz=w), "VENDA")
    p.escolher(p.apos_rotulo("Finalidade", papel="combo box", raiz=w), "[1] Normal")
    p.escolher(p.apos_rotulo("Frete", papel="combo box", raiz=w), "[3]")
    tela("20-emissao-nfe")
    p.clicar_botao("PROSSEGUIR", raiz=w)
    # Recipient: the customer from the registry.
    p.achar("text", "CPF/CNPJ", raiz=w)
    p.clicar(p.apos_rotulo("Nome", papel="push button", raiz=w))
    # Captioned after the last stock list opened (the entries': suppliers), it lists the customers.
    _escolher_na_lista(("Lista auxiliar de Clientes", "Lista auxiliar de Fornecedores"), "MARIA DA SILVA")
    documento = p.achar("text", "CPF/CNPJ", raiz=w)
    esperar(10, "a cliente no destinatário", lambda: p.texto(documento) == "52998224725")
    # The shop's mistake: the CPF retyped with wrong check digits. Refused on the page, nothing written.
    movimentos = db.numero("SELECT COUNT(*) FROM movimentacao")
    p.preencher(documento, "52998224700")
    p.clicar_botao("PROSSEGUIR", raiz=w)
    p.fechar_mensagem("CPF/CNPJ do Destinatário Inválido.")
    conferir(db.numero("SELECT COUNT(*) FROM movimentacao") == movimentos,
             "um destinatário com CPF inválido gravou um movimento")
    conferir(p.existe("text", "CPF/CNPJ", raiz=w), "o assistente saiu da página do destinatário")
    p.preencher(documento, "52998224725")
    tela("20-emissao-nfe-destinatario")
    p.clicar_botao("PROSSEGUIR", raiz=w)
    # Transport: the volumes the shop's own van carries.
    for rotulo, valor in (("Quantidade", "2"), ("Espécie", "CAIXA"), ("Marca", "LOJA"), ("Numeração", "1"),
                          ("Peso Líquido", "1,5"), ("Peso Bruto", "2")):
        p.preencher(p.achar("text", rotulo, raiz=w), valor)
    tela("20-emissao-nfe-transporte")
    p.clicar_botao("PROSSEGUIR", raiz=w)
    p.achar("text", "Para o Contribuinte", raiz=w)
    p.clicar_botao("PROSSEGUIR", raiz=w)
    _itens_e_emissao(w)


def _itens_e_emissao(w, itens=(("CANETA AZUL", "10"), ("QUEIJO MINAS", "0,5"))):
    # Items: ten pens and half a kilo of cheese at their prices.
    for produto, quantidade in itens:
        ficha = _item(w, produto, quantidade)
        p.clicar_botao("ADICIONAR", raiz=ficha)
        p.fechar_mensagem("outro registro", botao="Não")
        esperar(15, f"o item {produto} gravado", lambda: db.numero(
            "SELECT COUNT(*) FROM itens i JOIN produtos p ON p.idProduto = i.idProduto JOIN movimentacao m"
            f" ON m.idMovimentacao = i.idMovimentacao WHERE m.modoMov = 'S' AND m.tpNota = 'NFe'"
            f" AND p.nome = '{produto}'") == 1
            and not p.existe("dialog", "Adição do itens"))
    total = p.achar("text", "Total da NFe:", raiz=w)
    esperar(10, "o total da nota", lambda: "64,95" in p.texto(total))
    tela("20-emissao-nfe-itens")
    p.clicar_botao("EMITIR", raiz=w)
    # Authorised, the note is printed before the run ends: the DANFE's preview, saved as PDF.
    _danfe_pdf()
    esperar(60, "a nota autorizada", lambda: db.valor(_nota().format("stMov")) == "E")
    esperar(20, "o assistente fechado", lambda: not p.existe(None, TITULO))
    linha = db.valor(_nota().format("CONCAT_WS('|', chaveNFe, numNF, ROUND(totalLiquido, 2), cpfCnpj, modFrete)"))
    chave, _, total, documento, frete = linha.split("|")
    conferir(len(chave) == 44 and chave.isdigit() and chave[6:20] == "11222333000181" and chave[20:22] == "55",
             f"a chave da nota autorizada: {chave}")
    conferir(total == "64.95" and documento in ("52998224725", "529.982.247-25") and frete == "3",
             f"a nota gravada: {linha}")
    xml = _xml_da_nota(chave)
    conferir(xml, f"o XML autorizado não está em {ENVIADAS}")
    texto = open(xml, encoding="utf-8").read()
    conferir("<cStat>100</cStat>" in texto and f"<chNFe>{chave}</chNFe>" in texto,
             f"o XML autorizado não traz o protocolo: {xml}")
    conferir("<CPF>52998224725</CPF>" in texto and "CANETA AZUL" in texto and "<modFrete>3</modFrete>" in texto,
             "o XML autorizado não traz o destinatário, o item ou o frete")
    _validar_xml(xml, "procNFe_v4.00.xsd")
    r = subprocess.run(["pdftotext", "-layout", PDF, "-"], capture_output=True, text=True)
    danfe = r.stdout
    conferir(chave in "".join(c for c in danfe if c.isdigit()), "o DANFE não mostra a chave de acesso")
    # In homologation SEFAZ takes the recipient's name as the "no fiscal value" text: she shows by her CPF.
    conferir("529.982.247-25" in danfe and "RUA TRES" in danfe and "CANETA AZUL" in danfe
             and "QUEIJO MINAS" in danfe, f"o DANFE não mostra a destinatária e os produtos: {danfe[:600]}")


def _danfe_pdf():
    """The DANFE's preview: "Salvar PDF", the file's name in the save dialog, then the preview closed."""
    if os.path.exists(PDF):
        os.remove(PDF)
    os.makedirs(os.path.dirname(PDF), exist_ok=True)
    salvar = p.achar("push button", "Salvar PDF", segundos=120)
    tela("21-danfe")
    p.clicar(salvar)
    d = p.janela("Salvar PDF")
    campos = p.todos(d, "text")
    conferir(campos, "o diálogo de salvar o PDF não tem o campo do nome")
    p.preencher(campos[-1], PDF)
    p.teclas("Return")
    esperar(60, "o PDF do DANFE", lambda: os.path.exists(PDF) and os.path.getsize(PDF) > 1000)
    esperar(10, "o diálogo de salvar fechado", lambda: not p.existe("dialog", "Salvar PDF"))
    p.teclas("Escape")
    esperar(20, "a prévia do DANFE fechada", lambda: not p.existe("push button", "Salvar PDF"))


def carta_e_cancelamento():
    """Estoque › Saída no Estoque: the note's correction letter ("Carta Correção") and its cancellation."""
    chave = db.valor(_nota().format("chaveNFe"))
    conferir(len(chave) == 44, "não há nota autorizada para corrigir")
    p.menu("Estoque", "Saída no Estoque")
    lista = p.janela("Lista de SAIDA do estoque")
    # The list opens on the notes being put together: the issued ones are "[E] Normal".
    p.escolher(p.apos_rotulo("Situação", papel="combo box", raiz=lista), "[E]")
    p.clicar(p.achar("table cell", "MARIA DA SILVA", raiz=lista, segundos=30))
    p.clicar_botao("Carta Correção", raiz=lista)
    carta = p.janela("Carta de Correção Eletrônica")
    justificativa = p.achar("text", "Justificativa", raiz=carta)
    # Too short a text: refused, nothing sent or written.
    p.preencher(justificativa, "ERRO")
    p.clicar_botao("Gerar CCe", raiz=carta)
    p.fechar_mensagem("no mínimo 15")
    conferir(db.numero(_nota().format("numCCe")) == 0, "um texto curto gravou uma carta de correção")
    texto = "Endereco de entrega: Rua Tres, 30, fundos"
    p.preencher(justificativa, texto)
    tela("22-carta-correcao")
    p.clicar_botao("Gerar CCe", raiz=carta)
    esperar(60, "a carta de correção gravada", lambda: db.numero(_nota().format("numCCe")) == 1)
    conferir(db.valor(_nota().format("textoCCe")).upper() == texto.upper(),
             f"o texto da carta gravado: {db.valor(_nota().format('textoCCe'))}")
    esperar(20, "a janela da carta fechada", lambda: not p.existe(None, "Carta de Correção Eletrônica"))
    eventos = glob.glob(os.path.join(ENVIADAS, "**", chave + "-eve-cce.xml"), recursive=True)
    conferir(eventos, f"o XML da carta de correção não está em {ENVIADAS}")
    _validar_xml(eventos[0], "procCCeNFe_v1.00.xsd")
    # The cancellation.
    p.clicar_botao("Cancelar NFe", raiz=lista)
    cancela = p.janela("Cancelamento de NFe")
    p.preencher(p.achar("text", "Motivo", raiz=cancela), "Venda desfeita a pedido da cliente")
    tela("23-cancelamento")
    p.clicar_botao("Cancelar", raiz=cancela)
    p.fechar_mensagem("Deseja realmente cancelar", botao="Sim")
    esperar(60, "a nota cancelada", lambda: db.valor(_nota().format("stMov")) == "C")
    # The wizard's note has no instalments of its own; any account the movement had goes with it.
    conferir(db.numero("SELECT COUNT(*) FROM contas c JOIN movimentacao m ON c.idOrigem = m.idMovimentacao"
                       " WHERE c.tpOrigem = 'MOV' AND m.modoMov = 'S' AND m.tpNota = 'NFe'"
                       " AND COALESCE(c.status, '') <> 'C'") == 0,
             "a nota cancelada deixou contas em aberto")
    eventos = glob.glob(os.path.join(ENVIADAS, "**", chave + "-eve-canc.xml"), recursive=True)
    conferir(eventos, f"o XML do cancelamento não está em {ENVIADAS}")
    _validar_xml(eventos[0], "procEventoCancNFe_v1.00.xsd")
    tela("24-nfe-cancelada")
    p.clicar_botao("Sair", raiz=lista)


PASSOS = [
    ("NF-e emitida no assistente, autorizada, com o DANFE", emissao_nfe),
    ("carta de correção e cancelamento da NF-e", carta_e_cancelamento),
]
