-- boss behaviour
local boss = { hp = 500, phase = 1 }

function boss.update(dt)
  if boss.hp < 250 then boss.phase = 2 end
end

return boss
