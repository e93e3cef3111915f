object Root: TRoot
  Caption = 'It''s '#68'orvina' +
    ' here'
  Left = -152
  Visible = True
  Align = alTop
  Icons = [biSystemMenu, biMinimize]
  Font.Name = 'MS Sans Serif'
  object Button1: TPart
    Top = 40
    Partner = Button2
    OnClick = Button1Click
  end
  object Button2: TPart
    Left = 1.5
    Partner = Button1
  end
end
