# The day's management reports: each one asked for in its window, looked at in the report preview and kept as a
# PDF in the day's folder with the preview's "Salvar PDF"; the PDF's text is checked against the database.
import os
import re
import subprocess

from day_contexto import caminho_no_dialogo, conferir, db, esperar, p, tela, tmp
from day_driver import Falha


def _numero_br(valor, casas=2):
    inteiro, _, fracao = f"{valor:,.{casas}f}".partition(".")
    return inteiro.replace(",", ".") + ("," + fracao if fracao else "")


def _texto_pdf(arquivo):
    r = subprocess.run(["pdftotext", "-layout", arquivo, "-"], capture_output=True, text=True)
    conferir(r.returncode == 0, f"o pdftotext não leu {arquivo}: {r.stderr.strip()}")
    return r.stdout


def _linha_com(texto, contem):
    """The PDF's text line that holds the words, blanks squeezed."""
    for linha in texto.splitlines():
        linha = re.sub(r"\s+", " ", linha).strip()
        if contem in linha:
            return linha
    raise Falha(f"o PDF não tem {contem!r} (começa com {texto.strip().splitlines()[:12]})")


def _relatorio_em_pdf(menu, janela, tela_nome, arquivo):
    """Opens the report's window from the menu, shows the preview with Imprimir, takes a screenshot and saves the
    PDF with the preview's "Salvar PDF"; then closes the preview and the window. Returns the PDF's text."""
    p.menu(*menu)
    w = p.janela(janela)
    p.clicar_botao("Imprimir", raiz=w)
    # The preview carries the report's title too: it is the dialog of that name.
    previa = p.achar("dialog", janela, segundos=60)
    tela(tela_nome)
    p.clicar_botao("Salvar PDF", raiz=previa)
    caminho_no_dialogo("Salvar PDF", arquivo)
    esperar(60, f"o PDF {arquivo}",
            lambda: os.path.exists(arquivo) and b"%%EOF" in open(arquivo, "rb").read()[-64:])
    p.clicar(previa)
    p.teclas("Escape")
    esperar(20, "a pré-visualização fechada", lambda: not p.existe("dialog", janela))
    sair = [b for b in p.todos(w, "push button") if b.get_name() in ("Cancelar", "Sair")]
    conferir(sair, f"a janela {janela!r} não tem botão de sair")
    p.clicar(sair[0])
    return _texto_pdf(arquivo)


def dois_relatorios():
    """Cadastro › Relatórios › Relação Simples de Produtos and Estoque › Relatórios › Estoque, each as a PDF."""
    pasta = os.path.join(tmp, "relatorios")
    os.makedirs(pasta, exist_ok=True)

    # The products' list: every product with its group, unit and sale price, and their count.
    texto = _relatorio_em_pdf(("Cadastro", "Relatórios", "Relação Simples de Produtos"),
                              "Relação Simples de Produtos", "50-relatorio-produtos",
                              os.path.join(pasta, "produtos.pdf"))
    produtos = db.valor("SELECT GROUP_CONCAT(CONCAT_WS('|', idProduto, nome, un, valVenda) ORDER BY nome"
                        " SEPARATOR ';') FROM produtos").split(";")
    for linha in produtos:
        ident, nome, un, venda = linha.split("|")
        impressa = _linha_com(texto, nome)
        conferir(f"{int(ident):08d} - {nome}" in impressa and f" {un} " in f" {impressa} "
                 and _numero_br(float(venda)) in impressa,
                 f"a linha do produto {nome} na relação: {impressa!r}")
    qtde = _linha_com(texto, "Qtde.:")
    conferir(qtde.endswith(f"Qtde.: {len(produtos)}"), f"a contagem da relação: {qtde!r} ({len(produtos)} produtos)")

    # The stock position of the active products: each one's stock from the day's normal entries, its value and
    # the total.
    texto = _relatorio_em_pdf(("Estoque", "Relatórios", "Estoque"), "Posição do Estoque", "50-relatorio-estoque",
                              os.path.join(pasta, "estoque.pdf"))
    linhas = db.valor("SELECT GROUP_CONCAT(CONCAT_WS('|', p.nome, e.estoque, p.valVenda, e.estoque * p.valVenda)"
                      " ORDER BY p.nome SEPARATOR ';') FROM produtos p JOIN produtos_estoque e"
                      " ON e.idProduto = p.idProduto WHERE p.status = 'A'").split(";")
    total = 0.0
    for linha in linhas:
        nome, estoque, venda, subtotal = linha.split("|")
        impressa = _linha_com(texto, nome)
        conferir(_numero_br(float(estoque), 3) in impressa and _numero_br(float(subtotal)) in impressa,
                 f"a linha de {nome} na posição do estoque (estoque {estoque}, total {subtotal}): {impressa!r}")
        total += float(subtotal)
    conferir(total > 0, "o estoque do dia está vazio")
    geral = _linha_com(texto, "Total Geral:")
    conferir(geral.endswith(_numero_br(total)), f"o total geral da posição do estoque: {geral!r} ({total:.2f})")
